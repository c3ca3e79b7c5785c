#!/usr/bin/env bash
# The engine route's benchmark:  bench/engine.sh
#
# Times W1, W2 and W4 (see bench/run) through the program with the tool path
# set to the installed vips (every format option at its default), against
# the same vips commands (help query, header probes, thumbnails, saves) run
# two files at a time by a shell loop. For both sides the wall time, the CPU
# time of the whole process tree and the peak memory summed over the tree are
# taken (bench/treemem.py), alternating the contenders in every round. Then W1 once per gate size
# (BREVALO_BENCH_TOOL_SLOTS) to show the choice of one tool process per core.
#
# Environment: REPS (rounds, default 3), OUT (default bench/out), VIPS
# (default /usr/bin/vips), WORKLOADS (default "W1 W2 W4"), SLOTS (gate sizes
# to sweep, default "1 2 3"; empty skips the sweep).
# Reuses the corpus that bench/run builds in $OUT (built here if missing).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${OUT:-$ROOT/bench/out}
REPS=${REPS:-3}
VIPS=${VIPS:-/usr/bin/vips}
WORKLOADS=${WORKLOADS:-"W1 W2 W4"}
SLOTS=${SLOTS-"1 2 3"}
MAKE_CORPUS=${MAKE_CORPUS:-$ROOT/bench/make-corpus.sh}
BUILD=$ROOT/build-bench
mkdir -p "$OUT"

echo "== build"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBREVALO_BUILD_TESTS=OFF -DBREVALO_BUILD_SHELL=OFF -DBREVALO_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --target bench_brevalo_bench >/dev/null
BREVALO=$BUILD/bench/bench_brevalo_bench

echo "== corpus"
[ -s "$OUT/corpus/jpeg.list" ] || "$MAKE_CORPUS" "$OUT"
sed "s|^|$OUT/|" "$OUT/corpus/jpeg.list" > "$OUT/jpeg.abs"

RESULTS=$OUT/engine-results.tsv
printf 'workload\ttool\tround\tseconds\tpeak_tree_kb\tcpu_seconds\n' > "$RESULTS"
WORK=$OUT/engine-work

measure() {
  local workload=$1 tool=$2 round=$3
  shift 3
  rm -rf "$WORK" && mkdir -p "$WORK"
  sync
  if ! python3 "$ROOT/bench/treemem.py" "$OUT/engine-time.txt" "$@" \
      >"$OUT/engine-last.log" 2>&1; then
    echo "FAILED: $workload $tool" >&2
    tail -20 "$OUT/engine-last.log" >&2
    return 1
  fi
  read -r secs kb cpu < "$OUT/engine-time.txt"
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$workload" "$tool" "$round" "$secs" "$kb" "$cpu" >> "$RESULTS"
  printf '  %-4s %-10s round %s: %7ss wall %7ss cpu %8s KB\n' "$workload" "$tool" "$round" "$secs" "$cpu" "$kb"
}

# The commands the program runs for each file, with the default options of
# a fresh installation (Debian's vips 8.14 lists no "keep").
WEBP_OPTS="--Q 80 --smart-subsample --alpha-q 100 --min-size --kmin 0 --kmax 0 --effort 4 --mixed"
JPEG_OPTS="--Q 75 --quant-table 3 --optimize-coding"
ref_w1() {
  "$VIPS" webpsave >/dev/null
  xargs -P2 -I{} sh -c 'f=$1; o=$2/$(basename "$1" .jpg)
    "$3"header "$f" -a >/dev/null &&
    "$3" webpsave "$f" "$o.webp" $4' _ {} "$WORK" "$VIPS" "$WEBP_OPTS" < "$OUT/jpeg.abs"
}
ref_w2() {
  "$VIPS" webpsave >/dev/null
  xargs -P2 -I{} sh -c 'f=$1; o=$2/$(basename "$1" .jpg)
    "$3"header "$f" -a >/dev/null &&
    "$3" thumbnail "$f" "$o-800x0.webp" 800 --height 10000000 --size down &&
    "$3" thumbnail "$f" "$o-400x400.webp" 400 --height 400 --crop centre &&
    "$3"header "$f" -a >/dev/null &&
    "$3" webpsave "$f" "$o.webp" $4' _ {} "$WORK" "$VIPS" "$WEBP_OPTS" < "$OUT/jpeg.abs"
}
ref_w4() {
  "$VIPS" jpegsave >/dev/null
  xargs -P2 -I{} sh -c 'f=$1; o=$2/$(basename "$1" .jpg)
    "$3" jpegsave "$f" "$o.jpg" $4' _ {} "$WORK" "$VIPS" "$JPEG_OPTS" < "$OUT/jpeg.abs"
}
export -f ref_w1 ref_w2 ref_w4
export OUT WORK VIPS WEBP_OPTS JPEG_OPTS

for round in $(seq 1 "$REPS"); do
  echo "== round $round"
  for w in $WORKLOADS; do
    measure "$w" brevalo "$round" env BREVALO_BENCH_VIPS="$VIPS" "$BREVALO" "$w" "$OUT/jpeg.abs" "$WORK"
    measure "$w" vips-ref "$round" bash -c "ref_${w,,}"
  done
done

[ -z "$SLOTS" ] || echo "== gate size (W1)"
for n in $SLOTS; do
  measure W1 "slots-$n" 1 env BREVALO_BENCH_VIPS="$VIPS" BREVALO_BENCH_TOOL_SLOTS="$n" \
    "$BREVALO" W1 "$OUT/jpeg.abs" "$WORK"
done
rm -rf "$WORK"

python3 - "$RESULTS" <<'PY' | tee "$OUT/engine-summary.md"
import csv, statistics, sys
from collections import defaultdict
wall, cpu, mem = defaultdict(list), defaultdict(list), defaultdict(list)
for r in csv.DictReader(open(sys.argv[1]), delimiter='\t'):
    k = (r['workload'], r['tool'])
    wall[k].append(float(r['seconds']))
    cpu[k].append(float(r['cpu_seconds']))
    mem[k].append(int(r['peak_tree_kb']))
med = statistics.median
print('| workload | contender | wall runs (s) | wall median | vs ref | CPU runs (s) | CPU median | vs ref | peak tree memory (MB) |')
print('|---|---|---|---|---|---|---|---|---|')
for (w, tool) in sorted(wall):
    k, ref = (w, tool), (w, 'vips-ref')
    rw = f'{med(wall[k]) / med(wall[ref]):.2f}x' if ref in wall else '-'
    rc = f'{med(cpu[k]) / med(cpu[ref]):.2f}x' if ref in cpu else '-'
    print(f'| {w} | {tool} | {" ".join(f"{x:.1f}" for x in wall[k])} | {med(wall[k]):.1f} | {rw} | '
          f'{" ".join(f"{x:.1f}" for x in cpu[k])} | {med(cpu[k]):.1f} | {rc} | {max(mem[k]) / 1024:.0f} |')
PY
