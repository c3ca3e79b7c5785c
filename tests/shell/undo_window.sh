#!/usr/bin/env bash
# Overwrite mode in the real window, on its own session bus under Xvfb, with
# a Trash of the test's own (XDG_DATA_HOME): a real click on "Optimization"
# replaces two PNGs and moves the originals to the Trash with their
# .trashinfo; after the window is closed and started again, a real click on
# "Undo last run" puts both back byte for byte and empties the Trash. The
# page reports through the window's self-check steps.
#
#   undo_window.sh PROGRAM SETTINGS IMAGES
# SETTINGS: a default "conf.json"; IMAGES: a folder with a.png.
set -euo pipefail
program=$1
settings=$2
images=$3

if [ -z "${BREVALO_UNDO_INNER:-}" ]; then
  exec env BREVALO_UNDO_INNER=1 dbus-run-session -- \
    xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home/config/Brevalo" "$work/pictures"
sed -e 's|"overwritetarget":false|"overwritetarget":true|' \
  "$settings" >"$work/home/config/Brevalo/conf.json"
grep -q '"overwritetarget":true' "$work/home/config/Brevalo/conf.json"
for name in a b; do cp "$images/a.png" "$work/pictures/$name.png"; done
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
  XDG_DATA_HOME="$work/data" BREVALO_UPDATE_URL=http://127.0.0.1:9
trash=$work/data/Trash
: >"$work/out.log"
: >"$work/err.log"
fail() {
  {
    echo "FAIL: $*"
    echo "--- stdout"; cat "$work/out.log"; echo "--- stderr"; cat "$work/err.log"
  } >&2
  exit 1
}

# The page's steps, separated by lines that read "// step": helpers first,
# then the steps of each start of the window.
helpers='window.__undo = {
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
  button(name, within = document) {
    return [...within.querySelectorAll("button")].find(
      (button) => button.textContent.trim() === name,
    );
  },
  region() {
    return document.querySelector("[role=region][aria-label=\"Undo last run\"]");
  },
  rows() {
    return [...document.querySelectorAll("tbody tr[data-row-id]")].map((row) =>
      [...row.querySelectorAll("td")].map((cell) => cell.textContent.trim()),
    );
  },
};
const undo = window.__undo;'
cat >"$work/run.steps.js" <<END_STEPS
$helpers
const listed = await undo.until(() => undo.rows().length === 2, 60000);
return { listed, optimise: undo.centre(undo.button("Optimization")) };
// step
const undo = window.__undo;
const offered = await undo.until(() => undo.region() !== null, 180000);
return { offered, rows: undo.rows(), text: undo.region()?.textContent };
END_STEPS
cat >"$work/undo.steps.js" <<END_STEPS
$helpers
const offered = await undo.until(() => undo.region() !== null, 60000);
return {
  offered,
  text: undo.region()?.textContent,
  undo: undo.centre(undo.button("Undo last run", undo.region() ?? document)),
};
// step
const undo = window.__undo;
const said = () =>
  [...document.querySelectorAll(".brevalo-notification")].some((note) =>
    note.textContent.includes("Originals put back: 2."),
  );
// Said, and the offer withdrawn once the journal is read again.
await undo.until(() => said() && undo.region() === null, 60000);
return { restored: said(), gone: undo.region() === null };
END_STEPS

# Starts the window with a steps file and the files given.
start() {
  : >"$work/out.log"
  : >"$work/err.log"
  BREVALO_SMOKE_TEST=1 BREVALO_SMOKE_STEPS="$1" "$program" "${@:2}" \
    >"$work/out.log" 2>"$work/err.log" &
  pid=$!
}
stop() {
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}
# The JSON the page reported after step N, waiting at most LIMIT seconds.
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
# A real left click at a point of the page.
click() {
  local x y X Y WIDTH HEIGHT SCREEN WINDOW window
  x=$(jq -r ".$2[0]" <<<"$1")
  y=$(jq -r ".$2[1]" <<<"$1")
  [[ $x =~ ^[0-9]+$ && $y =~ ^[0-9]+$ ]] || fail "no $2 control in $1"
  window=$(xdotool search --onlyvisible --pid "$pid" | head -n 1)
  [ -n "$window" ] || fail "no visible window of the program"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --sync $((X + x)) $((Y + y)) click 1
}

start "$work/run.steps.js" "$work/pictures/a.png" "$work/pictures/b.png"
listed=$(step 1 120)
holds "$listed" '.listed' || fail "expected two rows: $listed"
click "$listed" optimise
offered=$(step 2 240)
holds "$offered" '.offered' || fail "no undo after the run: $offered"
holds "$offered" '.text | contains("Originals replaced by the last run: 2.")' ||
  fail "the undo does not count two originals: $offered"
for name in a b; do
  cmp -s "$images/a.png" "$trash/files/$name.png" || fail "$name.png is not in the Trash"
  grep -qx "Path=$work/pictures/$name.png" "$trash/info/$name.png.trashinfo" ||
    fail "$name.png's .trashinfo: $(cat "$trash/info/$name.png.trashinfo")"
  if cmp -s "$images/a.png" "$work/pictures/$name.png"; then
    fail "$name.png was not replaced"
  fi
done
stop

start "$work/undo.steps.js"
again=$(step 1 120)
holds "$again" '.offered' || fail "the undo was not offered after a restart: $again"
click "$again" undo
restored=$(step 2 120)
holds "$restored" '.restored and .gone' || fail "the undo did not finish: $restored"
for name in a b; do
  cmp -s "$images/a.png" "$work/pictures/$name.png" || fail "$name.png was not restored"
  [ ! -e "$trash/files/$name.png" ] || fail "$name.png is still in the Trash"
done
stop
echo "ok: replaced, trashed, and restored after a restart"
