#!/usr/bin/env bash
# The main page under load in the real window (GTK + WebKitGTK) under Xvfb:
# ROWS small PNG files (default 2000) given on the command line, one run
# started with a real click on "Optimization", and two probes of the page's
# thread while the run's completions arrive: the gaps between animation
# frames and how late a 10 ms timer fires. WebKit has no Long Tasks API;
# a timer that fires over 100 ms late stands for a task of over 100 ms.
#
# Under Xvfb, WebKitGTK composites with OpenGL in software (Mesa's
# llvmpipe), which on two cores takes more processor time than the page and
# the run together; a desktop composites on its graphics card. So the
# benchmark turns compositing off (WEBKIT_DISABLE_COMPOSITING_MODE=1) unless
# COMPOSITING=1 keeps it.
#
#   bench/window_page.sh        (after scripts/build)
#   ROWS=500 bench/window_page.sh
#   COMPOSITING=1 bench/window_page.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${ROWS:-2000}
program=${BREVALO:-$root/build/brevalo}

if [ -z "${BREVALO_BENCH_INNER:-}" ]; then
  exec env BREVALO_BENCH_INNER=1 dbus-run-session -- \
    xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home/config/Brevalo" "$work/out" "$work/in"
sed "s|@HOME@/Brevalo|$work/out|" \
  "$root/tests/backend/config/testdata/defaults.golden.json" \
  >"$work/home/config/Brevalo/conf.json"
sed "s|@ROWS@|$rows|g" "$root/bench/window_page.steps.js" >"$work/steps.js"
vips gaussnoise "$work/seed.png" 64 48
files=()
for i in $(seq -f "%05g" 0 $((rows - 1))); do
  cp "$work/seed.png" "$work/in/photo_$i.png"
  files+=("$work/in/photo_$i.png")
done
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
  BREVALO_UPDATE_URL=http://127.0.0.1:9
if [ "${COMPOSITING:-0}" != 1 ]; then
  export WEBKIT_DISABLE_COMPOSITING_MODE=1
fi

fail() {
  echo "FAIL: $*" >&2
  tail -n 20 "$work/err.log" >&2
  exit 1
}
: >"$work/out.log"
BREVALO_SMOKE_TEST=1 BREVALO_SMOKE_STEPS="$work/steps.js" \
  "$program" "${files[@]}" >"$work/out.log" 2>"$work/err.log" &
pid=$!

step() {
  local line
  for _ in $(seq 1 $(($2 * 10))); do
    line=$(grep -a "^BREVALO_SMOKE_STEP $1 " "$work/out.log" || true)
    if [ -n "$line" ]; then
      echo "${line#BREVALO_SMOKE_STEP $1 }"
      return
    fi
    kill -0 "$pid" 2>/dev/null || fail "the window ended early"
    sleep 0.1
  done
  fail "the page never finished step $1"
}

listed=$(step 1 300)
jq -e '.listed' >/dev/null <<<"$listed" || fail "the rows were not listed: $listed"
window=$(xdotool search --onlyvisible --pid "$pid" | head -n 1)
[ -n "$window" ] || fail "no visible window of the program"
eval "$(xdotool getwindowgeometry --shell "$window")"
x=$(jq -r '.optimise[0]' <<<"$listed")
y=$(jq -r '.optimise[1]' <<<"$listed")
xdotool mousemove --sync $((X + x)) $((Y + y)) click 1

result=$(step 2 900)
jq -e '.ended' >/dev/null <<<"$result" || fail "the run did not end: $result"
done_count=$(find "$work/out" -name 'photo_*.png' | wc -l)
echo "rows: $rows, outputs: $done_count, compositing: ${COMPOSITING:-0}"
jq -r '"run: \(.seconds) s",
  (["start", "run"][] as $part | .[$part] |
    "\($part): frame gaps: \(.frames.count) frames, longest \(.frames.longest) ms, over 50 ms: \(.frames.over50), over 100 ms: \(.frames.over100) \(.frames.at)",
    "\($part): 10 ms timer: \(.timer.count) firings, latest by \(.timer.longest) ms, over 50 ms late: \(.timer.over50), over 100 ms late: \(.timer.over100) \(.timer.at)")' <<<"$result"
