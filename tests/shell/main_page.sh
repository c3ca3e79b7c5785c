#!/usr/bin/env bash
# The real window started with a PNG, a JPEG and a HEIC phone photo (made
# here with the vips tool), on its own session bus under Xvfb, with a fresh
# home whose settings name an output folder: the main page lists three rows
# with their thumbnails (the HEIC's decoded by the backend); a real click
# (xdotool) on "Optimization" converts all three (the HEIC, kept in its own
# type without an engine, to a HEIF) and the outputs land in the folder; a screenshot of the converted rows in the
# dark theme (the default), then, after a real click on the sidebar's theme
# button, one in the light theme. The page reports through the window's
# self-check steps (main_page.steps.js).
#
#   main_page.sh PROGRAM SETTINGS IMAGES STEPS SHOT_PREFIX
# SETTINGS: a default "conf.json" whose output folder reads "@HOME@/Brevalo";
# IMAGES: a folder with a.png and c.JPG; the screenshots are written to
# SHOT_PREFIX-dark.png and SHOT_PREFIX-light.png.
set -euo pipefail
program=$1
settings=$2
images=$3
steps=$4
shots=$5

if [ -z "${BREVALO_SHOTS_INNER:-}" ]; then
  exec env BREVALO_SHOTS_INNER=1 dbus-run-session -- \
    xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home/config/Brevalo" "$work/out" "$work/pictures"
sed "s|@HOME@/Brevalo|$work/out|" "$settings" >"$work/home/config/Brevalo/conf.json"
cp "$images/a.png" "$work/pictures/a.png"
cp "$images/c.JPG" "$work/pictures/c.JPG"
vips heifsave "$images/c.JPG" "$work/pictures/p.heic"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
  BREVALO_UPDATE_URL=http://127.0.0.1:9
# On stderr: it also reports from inside step's command substitution.
fail() {
  {
    echo "FAIL: $*"
    echo "--- stdout"; cat "$work/out.log"; echo "--- stderr"; cat "$work/err.log"
  } >&2
  exit 1
}

: >"$work/out.log"
: >"$work/err.log"
BREVALO_SMOKE_TEST=1 BREVALO_SMOKE_STEPS="$steps" \
  "$program" "$work/pictures/a.png" "$work/pictures/c.JPG" "$work/pictures/p.heic" \
  >"$work/out.log" 2>"$work/err.log" &
pid=$!

# The JSON the page reported after step N, waiting at most LIMIT seconds.
step() {
  local line
  for _ in $(seq 1 $(($2 * 2))); do
    line=$(grep -a "^BREVALO_SMOKE_STEP $1 " "$work/out.log" || true)
    if [ -n "$line" ]; then
      echo "${line#BREVALO_SMOKE_STEP $1 }"
      return
    fi
    grep -q "^BREVALO_SMOKE_STEP 0 " "$work/out.log" && fail "no steps"
    kill -0 "$pid" 2>/dev/null || fail "the window ended early"
    sleep 0.5
  done
  fail "the page never finished step $1"
}
# Holds when the jq filter is true of the JSON.
holds() { jq -e "$2" >/dev/null <<<"$1"; }

# A left click at a point of the page, then the pointer to the empty band at
# the window's foot, so no hover or tooltip shows in the screenshots.
window=""
click() {
  local x y X Y WIDTH HEIGHT SCREEN WINDOW
  x=$(jq -r ".$2[0]" <<<"$1")
  y=$(jq -r ".$2[1]" <<<"$1")
  [[ $x =~ ^[0-9]+$ && $y =~ ^[0-9]+$ ]] || fail "no $2 control in $1"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --sync $((X + x)) $((Y + y)) click 1 sleep 0.5
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT - 16))
}
# The window's part of the screen.
shoot() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
  [ -s "$1" ] || fail "no screenshot at $1"
}

listed=$(step 1 120)
holds "$listed" '.listed' || fail "expected three rows: $listed"
holds "$listed" '[.rows[] | .[0:2]] | sort == [["a", "PNG"], ["c", "JPG"], ["p", "HEIC"]]' ||
  fail "expected rows of a.png, c.JPG and p.heic: $listed"
holds "$listed" '.thumbnails == [96, 96, 96]' ||
  fail "expected every thumbnail shown at 96 pixels: $listed"
holds "$listed" '.rows | map(index("Pending")) | all' ||
  fail "expected pending rows before the run: $listed"
window=$(xdotool search --onlyvisible --pid "$pid" | head -n 1)
[ -n "$window" ] || fail "no visible window of the program"
click "$listed" optimise

converted=$(step 2 240)
holds "$converted" '.converted' || fail "the rows did not all finish: $converted"
for name in a.png c.jpg p.heif; do
  [ -s "$work/out/$name" ] || fail "no output $name in $(ls "$work/out")"
done
holds "$converted" '.theme == "dark"' || fail "expected the dark theme first: $converted"
shoot "$shots-dark.png"
click "$converted" toggle

switched=$(step 3 60)
holds "$switched" '.switched and .theme == "light" and .stored == "light"' ||
  fail "the theme button did not switch to the light theme: $switched"
holds "$switched" '.rows | map(index("Done")) | all' ||
  fail "the converted rows went away: $switched"
shoot "$shots-light.png"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "rows: $(jq -c .rows <<<"$switched")"
echo "ok: screenshots at $shots-dark.png and $shots-light.png"
