#!/usr/bin/env bash
# The window started with two files, on its own session bus under Xvfb: the
# page runtime hands them to the main page's drop handler; a second launch
# with two more files hands them to the running window (whose page then lists
# them) and ends, without a second window. Leaves a screenshot.
#
#   launch_files.sh PROGRAM SCREENSHOT
set -euo pipefail
program=$1
screenshot=$2

if [ -z "${BREVALO_LAUNCH_INNER:-}" ]; then
  exec env BREVALO_LAUNCH_INNER=1 dbus-run-session -- \
    xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/pictures"
for name in one.jpg two.png three.webp four.jpg; do
  printf 'x' > "$work/pictures/$name"
done
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
  BREVALO_UPDATE_URL=http://127.0.0.1:9
fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$work/out"; echo "--- stderr"; cat "$work/err"; exit 1; }

cd "$work/pictures"
BREVALO_SMOKE_TEST=1 BREVALO_SMOKE_LAUNCHES=2 BREVALO_SMOKE_LAST_LAUNCH=three,four \
  "$program" one.jpg "$work/pictures/two.png" >"$work/out" 2>"$work/err" &
pid=$!

# The first window owns the application's name on the bus.
for _ in $(seq 1 120); do
  gdbus call --session --dest org.freedesktop.DBus \
    --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner \
    app.brevalo.Brevalo 2>/dev/null | grep -q true && break
  kill -0 "$pid" 2>/dev/null || fail "the window ended early"
  sleep 0.5
done

# A second launch hands its files over and ends by itself.
timeout 60 "$program" three.webp "$work/pictures/four.jpg" >"$work/out2" 2>&1 ||
  fail "the second launch did not end by itself: $(cat "$work/out2")"

result=""
for _ in $(seq 1 180); do
  result=$(grep -ao 'BREVALO_SMOKE_RESULT .*' "$work/out" || true)
  [ -n "$result" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.5
done
[ -n "$result" ] && import -window root "$screenshot"
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" || true
[ -n "$result" ] || fail "the page never reported"
json=${result#BREVALO_SMOKE_RESULT }
# The second launch's files replace the first's on the main page, as a new
# drop does.
expected='"launched":["three","four"]'
grep -qF -- "$expected" <<<"$json" || fail "expected $expected in $json"
echo "ok: screenshot at $screenshot"
