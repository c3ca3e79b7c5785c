#!/usr/bin/env bash
# What the size budget's search costs on W1 (every JPEG photo to WebP q80,
# full size, through the in-process driver):
#   bench/budget.sh [COUNT]
# First W1 without a budget, to find the median output size; then, in
# alternating rounds, W1 without a budget, W1 with the median as its budget
# (half the photos miss it at q80 and are searched for a lower quality) and
# W1 with a budget every output meets (no search: it must cost nothing). COUNT
# takes only the first COUNT photos of the corpus list (default: all).
# Needs the corpus and the Release build of bench/run (run it once first).
# Environment: REPS (default 3), OUT (default bench/out), BUILD (the build
# folder, default build-bench).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${OUT:-$ROOT/bench/out}
REPS=${REPS:-3}
BUILD=${BUILD:-$ROOT/build-bench}
BREVALO=$BUILD/bench/bench_brevalo_bench
cmake --build "$BUILD" --target bench_brevalo_bench >/dev/null
LIST=$OUT/budget.abs
if [ -n "${1:-}" ]; then head -n "$1" "$OUT/jpeg.abs" > "$LIST"; else cp "$OUT/jpeg.abs" "$LIST"; fi
WORK=$OUT/budget-work
echo "photos: $(wc -l < "$LIST")"

run() {  # run NAME BUDGET: one timed W1 run, seconds on stdout
  rm -rf "$WORK" && mkdir -p "$WORK" && sync
  /usr/bin/time -f '%e' -o "$OUT/budget-time.txt" \
    env BREVALO_BENCH_MAX_BYTES="$2" "$BREVALO" W1 "$LIST" "$WORK" >/dev/null 2>&1
  tail -1 "$OUT/budget-time.txt"
}

run none 0 >/dev/null
median=$(find "$WORK" -name '*.webp' -printf '%s\n' | sort -n |
         awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}')
largest=$(find "$WORK" -name '*.webp' -printf '%s\n' | sort -n | tail -1)
echo "median output at q80: $median bytes; largest: $largest bytes"

RESULTS=$OUT/budget.tsv
printf 'round\tbudget\tseconds\n' > "$RESULTS"
for round in $(seq 1 "$REPS"); do
  for case in none:0 median:"$median" met:"$((largest + 1))"; do
    name=${case%%:*}
    secs=$(run "$name" "${case#*:}")
    printf '%s\t%s\t%s\n' "$round" "$name" "$secs" >> "$RESULTS"
    printf '  round %s %-7s %6ss\n' "$round" "$name" "$secs"
  done
  if [ "$round" = 1 ]; then
    run median "$median" >/dev/null
    over=$(find "$WORK" -name '*.webp' -size +"${median}"c | wc -l)
    echo "  with the median budget: $over outputs still over it"
  fi
done
python3 - "$RESULTS" <<'PY'
import csv, statistics, sys
rows = list(csv.DictReader(open(sys.argv[1]), delimiter="\t"))
med = {b: statistics.median(float(r["seconds"]) for r in rows if r["budget"] == b)
       for b in ("none", "median", "met")}
print(f"median seconds: none {med['none']:.2f}, median budget {med['median']:.2f} "
      f"({med['median'] / med['none']:.2f}x), budget met {med['met']:.2f} "
      f"({med['met'] / med['none']:.2f}x)")
PY
