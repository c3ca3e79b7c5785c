#!/bin/bash
# Lossless optimisation against the usual tools, on the bench corpus
# (make-corpus.sh): total bytes and seconds per tool, and whether every one
# of our outputs decodes to its source's samples.
#   bench/lossless.sh BUILD_DIR CORPUS_DIR [EFFORT...]
# Needs: libjpeg-turbo-progs optipng zopfli webp (apt-get install).
set -euo pipefail
BUILD=$1 CORPUS=$2
shift 2
EFFORTS=${*:-7 10}
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
OURS=$(realpath "$BUILD")/bench/bench_lossless
cd "$CORPUS"

# total_of TOOL-COMMAND-TEMPLATE FILES...: sums the output bytes and the
# wall time; the template gets IN and OUT.
run_tool() {
  local name=$1 template=$2
  shift 2
  local bytes=0 start end
  start=$(date +%s.%N)
  for f in "$@"; do
    IN=$f OUT=$TMP/out bash -c "$template" >/dev/null 2>&1
    bytes=$((bytes + $(stat -c %s "$TMP/out")))
    rm -f "$TMP/out"
  done
  end=$(date +%s.%N)
  printf '%-48s %12d bytes %8.1f s\n' "$name" "$bytes" "$(echo "$end - $start" | bc)"
}

run_ours() {
  local name=$1 effort=$2
  shift 2
  local start end
  start=$(date +%s.%N)
  "$OURS" --effort "$effort" "$@" >"$TMP/ours.tsv"
  end=$(date +%s.%N)
  local bytes bad
  local kept
  bytes=$(awk -F'\t' '{ s += $3 } END { print s }' "$TMP/ours.tsv")
  kept=$(awk -F'\t' '{ s += ($3 < $2 ? $3 : $2) } END { print s }' "$TMP/ours.tsv")
  bad=$(awk -F'\t' '$5 != "yes"' "$TMP/ours.tsv" | wc -l)
  ms=$(awk -F'\t' '{ s += $4 } END { print s }' "$TMP/ours.tsv")
  printf '%-48s %12d bytes %8.1f s  (%d not identical; %d with sources kept)\n' \
    "$name" "$bytes" "$(echo "$ms / 1000" | bc -l)" "$bad" "$kept"
}

mapfile -t JPEGS < corpus/jpeg.list
mapfile -t PNGS < corpus/png.list
src_bytes() { local b=0; for f in "$@"; do b=$((b + $(stat -c %s "$f"))); done; echo "$b"; }

echo "JPEG: ${#JPEGS[@]} files, $(src_bytes "${JPEGS[@]}") bytes"
run_ours "brevalo (coefficients, metadata none)" 0 "${JPEGS[@]}"
run_tool "jpegtran -optimize -progressive -copy none" \
  'jpegtran -optimize -progressive -copy none -outfile "$OUT" "$IN"' "${JPEGS[@]}"

echo "PNG: ${#PNGS[@]} files, $(src_bytes "${PNGS[@]}") bytes"
for e in $EFFORTS; do run_ours "brevalo effort $e" "$e" "${PNGS[@]}"; done
run_tool "optipng -o2" 'optipng -quiet -o2 -out "$OUT" "$IN"' "${PNGS[@]}"
run_tool "zopflipng" 'zopflipng -y "$IN" "$OUT"' "${PNGS[@]}"

# WebP lossless sources: the PNGs as cwebp -lossless writes them by default.
WEBPS=()
for f in "${PNGS[@]}"; do
  w=$TMP/$(basename "$f" .png).webp
  cwebp -quiet -lossless -exact "$f" -o "$w"
  WEBPS+=("$w")
done
echo "WebP: ${#WEBPS[@]} files (cwebp -lossless -exact), $(src_bytes "${WEBPS[@]}") bytes"
for e in 4 6; do run_ours "brevalo effort $e" "$e" "${WEBPS[@]}"; done
run_tool "cwebp -lossless -exact -z 9 (from the PNGs)" \
  'cwebp -quiet -lossless -exact -z 9 "$IN" -o "$OUT"' "${PNGS[@]}"

# The palette writer (quality 80) against pngquant at the same quality range
# and its default speed; the PSNR of each against its source (ImageMagick)
# stands in for a perceptual score. Ours is the lossless file when no
# palette comes out smaller.
if [ "${PALETTE:-1}" = 1 ]; then
  echo "PNG palette, quality 80"
  "$OURS" --palette 80 "${PNGS[@]}" >"$TMP/palette.tsv"
  pq_bytes=0 pq_ms=0
  while IFS=$'\t' read -r f src ours ms out; do
    start=$(date +%s%N)
    pngquant --quality 0-80 --speed 4 -f -o "$TMP/pq.png" "$f" 2>/dev/null || cp "$f" "$TMP/pq.png"
    end=$(date +%s%N)
    pq=$(stat -c %s "$TMP/pq.png")
    pq_bytes=$((pq_bytes + pq)) pq_ms=$((pq_ms + (end - start) / 1000000))
    printf '%-34s ours %9d (%s dB, %5d ms)  pngquant %9d (%s dB)\n' "$(basename "$f")" \
      "$ours" "$(compare -metric PSNR "$f" "$out" null: 2>&1 | cut -c1-5)" "$ms" \
      "$pq" "$(compare -metric PSNR "$f" "$TMP/pq.png" null: 2>&1 | cut -c1-5)"
    rm -f "$out"
  done <"$TMP/palette.tsv"
  awk -F'\t' '{ b += $3; t += $4 } END { printf "ours total %d bytes %.1f s\n", b, t / 1000 }' "$TMP/palette.tsv"
  echo "pngquant total $pq_bytes bytes $((pq_ms / 1000)) s"
fi
