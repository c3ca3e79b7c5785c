#!/usr/bin/env bash
# Paste in the real window, on its own session bus under Xvfb: a PNG put on
# the clipboard with xclip and a real Ctrl+V on the main page become a row
# (the image kept in the folder of pasted images); a real click on
# "Optimization" converts it, and one on the row's "Copy result" puts the
# output on the clipboard, where xclip reads it back byte for byte.
#
#   paste_window.sh PROGRAM SETTINGS IMAGES
# SETTINGS: a default "conf.json" whose output folder reads "@HOME@/Brevalo";
# IMAGES: a folder with a.png.
set -euo pipefail
program=$1
settings=$2
images=$3

if [ -z "${BREVALO_PASTE_INNER:-}" ]; then
  exec env BREVALO_PASTE_INNER=1 dbus-run-session -- \
    xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home/config/Brevalo" "$work/out"
sed "s|@HOME@/Brevalo|$work/out|" "$settings" >"$work/home/config/Brevalo/conf.json"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
  XDG_DATA_HOME="$work/data" BREVALO_UPDATE_URL=http://127.0.0.1:9
: >"$work/out.log"
: >"$work/err.log"
fail() {
  {
    echo "FAIL: $*"
    echo "--- stdout"; cat "$work/out.log"; echo "--- stderr"; cat "$work/err.log"
  } >&2
  exit 1
}

# The page's steps, separated by lines that read "// step".
cat >"$work/steps.js" <<'END_STEPS'
window.__paste = {
  async until(done, limit) {
    for (let waited = 0; !done() && waited < limit; waited += 100) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return done();
  },
  centre(element) {
    if (!element) return null;
    const box = element.getBoundingClientRect();
    return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
  },
  rows() {
    return [...document.querySelectorAll("tbody tr[data-row-id]")];
  },
  said(text) {
    return [...document.querySelectorAll(".brevalo-notification")].some((note) =>
      note.textContent.includes(text),
    );
  },
};
// The empty main page: where to click to give it the keyboard (the
// sidebar's empty middle; a click on the empty list opens the chooser).
const paste = window.__paste;
await paste.until(() => document.querySelector("[data-mounted]") !== null, 60000);
const sidebar = document.querySelector('[data-testid="sidebar"]').getBoundingClientRect();
return { focus: [Math.round(sidebar.x + sidebar.width / 2), 300] };
// step
// After Ctrl+V: one row, the pasted image.
const paste = window.__paste;
const listed = await paste.until(() => paste.rows().length === 1, 30000);
const optimise = [...document.querySelectorAll("button")].find(
  (button) => button.textContent.trim() === "Optimization",
);
return { listed, name: paste.rows()[0]?.textContent, optimise: paste.centre(optimise) };
// step
// After the run: the row is done, with its "Copy result" button.
const paste = window.__paste;
const done = await paste.until(
  () => paste.rows()[0]?.textContent.includes("Done"),
  180000,
);
const copy = paste.rows()[0]?.querySelector('[aria-label="Copy result"]');
return { done, copy: paste.centre(copy) };
// step
const paste = window.__paste;
const copied = await paste.until(() => paste.said("The result is on the clipboard."), 30000);
return { copied };
END_STEPS

step() {
  local line
  for _ in $(seq 1 $(($2 * 2))); do
    line=$(grep -a "^BREVALO_SMOKE_STEP $1 " "$work/out.log" || true)
    if [ -n "$line" ]; then
      echo "${line#BREVALO_SMOKE_STEP $1 }"
      return
    fi
    kill -0 "$pid" 2>/dev/null || fail "the window ended early"
    sleep 0.5
  done
  fail "the page never finished step $1"
}
holds() { jq -e "$2" >/dev/null <<<"$1"; }
window=""
click() {
  local x y X Y WIDTH HEIGHT SCREEN WINDOW
  x=$(jq -r ".$2[0]" <<<"$1")
  y=$(jq -r ".$2[1]" <<<"$1")
  [[ $x =~ ^[0-9]+$ && $y =~ ^[0-9]+$ ]] || fail "no $2 control in $1"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --sync $((X + x)) $((Y + y)) click 1
}

BREVALO_SMOKE_TEST=1 BREVALO_SMOKE_STEPS="$work/steps.js" "$program" \
  >"$work/out.log" 2>"$work/err.log" &
pid=$!
empty=$(step 1 120)
window=$(xdotool search --onlyvisible --pid "$pid" | head -n 1)
[ -n "$window" ] || fail "no visible window of the program"
# xclip serves the clipboard from the background until the window takes it.
xclip -selection clipboard -t image/png -i "$images/a.png"
click "$empty" focus
xdotool key ctrl+v

listed=$(step 2 60)
holds "$listed" '.listed and (.name | startswith("pasted-"))' ||
  fail "the pasted image is not listed: $listed"
pasted=$(find "$work/data/Brevalo/Pasted" -name 'pasted-*.png')
[ "$(wc -l <<<"$pasted")" -eq 1 ] || fail "pasted images: $pasted"
cmp -s "$images/a.png" "$pasted" || fail "the pasted file is not the clipboard's image"
click "$listed" optimise

converted=$(step 3 240)
holds "$converted" '.done' || fail "the pasted image was not converted: $converted"
output=$work/out/$(basename "$pasted")
[ -s "$output" ] || fail "no output in $(ls "$work/out")"
click "$converted" copy
copied=$(step 4 60)
holds "$copied" '.copied' || fail "the result was not copied: $copied"
xclip -selection clipboard -t TARGETS -o | grep -qx image/png ||
  fail "the clipboard offers $(xclip -selection clipboard -t TARGETS -o)"
xclip -selection clipboard -t image/png -o >"$work/copied.png"
cmp -s "$output" "$work/copied.png" || fail "the clipboard holds another image"
cmp -s "$images/a.png" "$work/copied.png" && fail "the clipboard holds the source"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "ok: pasted, converted, and the result copied back"
