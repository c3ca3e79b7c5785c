#!/usr/bin/env bash
# The built-in GIF, TIFF, HEIF, JPEG 2000 and JPEG XL writers against the vips
# tool, W6/W7 style:  bench/writers.sh
#
# PHOTOS corpus JPEGs (default 4, from bench/run's corpus) are scaled once
# with `vips thumbnail` to SIZE pixels wide (default 1920; 0 keeps them
# whole) as JPEG q90. Then, REPS rounds (default 3) with the contenders
# alternated, each target is written two files at a time by
# `brevalo-cli -f FORMAT -q Q -j 2` (no tool path, a fresh home: every
# option record at its default) and by the vips save with the same record
# defaults (`xargs -P 2`). Prints the median wall time of each, their ratio
# and the total output bytes; rows go to $OUT/writers.tsv.
#
# Same settings, as the records' defaults give them to the engine:
#   gif   dither 1, effort 7, 6 bits         vips gifsave --dither 1 --effort 7 --bitdepth 6
#   tiff  no compression                    vips tiffsave
#   heif  Q 40, HEVC, 4:4:4, 8 bits        vips heifsave --Q 40 --compression hevc --subsample-mode off
#   jp2   Q 75, 256x256 tiles, no chroma subsampling
#                                           vips jp2ksave --Q 75 --subsample-mode off
#   jxl   Q 75, effort 9, tier 2            vips jxlsave --Q 75 --effort 9 --tier 2
#
# Environment: BUILD (a build folder holding brevalo-cli; default
# build-bench, built here as Release), OUT (default bench/out), FORMATS
# (default "gif tiff heif jp2 jxl"), VIPS (default /usr/bin/vips).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${OUT:-$ROOT/bench/out}
REPS=${REPS:-3}
PHOTOS=${PHOTOS:-4}
SIZE=${SIZE:-1920}
VIPS=${VIPS:-/usr/bin/vips}
FORMATS=${FORMATS:-"gif tiff heif jp2 jxl"}
BUILD=${BUILD:-$ROOT/build-bench}
mkdir -p "$OUT"

if [ ! -x "$BUILD/brevalo-cli" ]; then
  echo "== build"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBREVALO_BUILD_TESTS=OFF -DBREVALO_BUILD_SHELL=OFF >/dev/null
  cmake --build "$BUILD" --target brevalo-cli >/dev/null
fi
CLI=$BUILD/brevalo-cli

echo "== corpus"
[ -s "$OUT/corpus/jpeg.list" ] || "$ROOT/bench/make-corpus.sh" "$OUT"
WORK=$OUT/writers-work
rm -rf "$WORK"
mkdir -p "$WORK/in"
head -n "$PHOTOS" "$OUT/corpus/jpeg.list" | while read -r rel; do
  name=$(basename "$rel" .jpg)
  if [ "$SIZE" = 0 ]; then
    cp "$OUT/$rel" "$WORK/in/$name.jpg"
  else
    "$VIPS" thumbnail "$OUT/$rel" "$WORK/in/$name.jpg[Q=90]" "$SIZE"
  fi
done
inputs=("$WORK"/in/*.jpg)
pixels=0
for f in "${inputs[@]}"; do
  w=$("$VIPS"header -f width "$f")
  h=$("$VIPS"header -f height "$f")
  pixels=$((pixels + w * h))
done
echo "${#inputs[@]} photos, $((pixels / 1000000)) megapixels; $(nproc) cores"

quality_of() {
  case $1 in
    heif) echo 40 ;;
    jp2 | jxl) echo 75 ;;
    *) echo 80 ;;
  esac
}
vips_args() {
  case $1 in
    gif) echo "gifsave --dither 1 --effort 7 --bitdepth 6" ;;
    tiff) echo "tiffsave" ;;
    heif) echo "heifsave --Q 40 --compression hevc --subsample-mode off" ;;
    jp2) echo "jp2ksave --Q 75 --subsample-mode off" ;;
    jxl) echo "jxlsave --Q 75 --effort 9 --tier 2" ;;
  esac
}

now() { date +%s.%N; }
bytes_in() { find "$1" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}'; }

run_brevalo() { # format folder
  HOME=$WORK/home PATH=/usr/bin:/bin "$CLI" -f "$1" -q "$(quality_of "$1")" \
    -j 2 --no-stats -o "$2" "${inputs[@]}" 2>/dev/null
}
run_vips() { # format folder
  local args
  args=$(vips_args "$1")
  mkdir -p "$2"
  printf '%s\n' "${inputs[@]}" | FORMAT=$1 DEST=$2 VIPS=$VIPS ARGS=$args \
    xargs -P 2 -I{} sh -c \
    'op=${ARGS%% *}; rest=${ARGS#"$op"}; b=$(basename "{}" .jpg);
     exec "$VIPS" $op "{}" "$DEST/$b.$FORMAT" $rest'
}

TSV=$OUT/writers.tsv
printf 'format\ttool\tround\tseconds\tbytes\n' > "$TSV"
for format in $FORMATS; do
  for round in $(seq 1 "$REPS"); do
    order="brevalo vips"
    [ $((round % 2)) = 0 ] && order="vips brevalo"
    for tool in $order; do
      dest=$WORK/out-$format-$tool
      rm -rf "$dest" "$WORK/home"
      mkdir -p "$WORK/home"
      start=$(now)
      "run_$tool" "$format" "$dest"
      end=$(now)
      printf '%s\t%s\t%s\t%.2f\t%s\n' "$format" "$tool" "$round" \
        "$(echo "$end - $start" | bc)" "$(bytes_in "$dest")" >> "$TSV"
    done
  done
done

echo "== medians (seconds), bytes"
python3 - "$TSV" <<'PY'
import csv, statistics, sys
rows = list(csv.DictReader(open(sys.argv[1]), delimiter="\t"))
print("| format | brevalo (s) | vips (s) | time ratio | brevalo bytes | vips bytes | bytes ratio |")
print("|---|---|---|---|---|---|---|")
for f in dict.fromkeys(r["format"] for r in rows):
    med = {t: statistics.median(float(r["seconds"]) for r in rows
                                if r["format"] == f and r["tool"] == t)
           for t in ("brevalo", "vips")}
    size = {t: int([r for r in rows if r["format"] == f and r["tool"] == t][-1]["bytes"])
            for t in ("brevalo", "vips")}
    print(f"| {f} | {med['brevalo']:.2f} | {med['vips']:.2f} | "
          f"{med['brevalo'] / med['vips']:.2f}x | {size['brevalo']:,} | "
          f"{size['vips']:,} | {size['brevalo'] / size['vips']:.3f}x |")
PY
