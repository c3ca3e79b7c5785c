#!/usr/bin/env bash
# Starts the real window under Xvfb with a fresh home folder, waits for the
# page's self-check (BREVALO_SMOKE_TEST), takes a screenshot of the screen,
# ends the program with SIGTERM and checks what the page reported.
#
#   window_smoke.sh PROGRAM SCREENSHOT
set -euo pipefail
program=$1
screenshot=$2

if [ -z "${BREVALO_SMOKE_INNER:-}" ]; then
  exec env BREVALO_SMOKE_INNER=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/pictures with space"
printf 'smoke file' > "$work/pictures with space/note.txt"

HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
  BREVALO_UPDATE_URL=http://127.0.0.1:9 \
  BREVALO_SMOKE_TEST=1 BREVALO_SMOKE_FILE="$work/pictures with space/note.txt" \
  "$program" >"$work/out" 2>"$work/err" &
pid=$!

result=""
for _ in $(seq 1 120); do
  result=$(grep -ao 'BREVALO_SMOKE_RESULT .*' "$work/out" || true)
  [ -n "$result" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.5
done
if [ -n "$result" ]; then
  import -window root "$screenshot"
fi
kill -TERM "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?

echo "--- stdout"; cat "$work/out"; echo "--- stderr"; cat "$work/err"
fail() { echo "FAIL: $*"; exit 1; }
[ -n "$result" ] || fail "the page never reported"
[ "$status" -eq 0 ] || fail "the program ended with status $status"
json=${result#BREVALO_SMOKE_RESULT }
expect() {
  grep -qF -- "$1" <<<"$json" || fail "expected $1 in $json"
}
expect '"runtime":"object"'
expect '"call":"linux"'
expect '"refused":"no bound operation is named \"no.Such.Operation\""'
expect '"batch":["linux","refused: no bound operation is named \"no.Such.Operation\"","linux"]'
expect '"file":{"status":200,"text":"smoke file"}'
expect '"size":[960,640]'
expect '"maximised":false'
# The real pages rendered (the placeholder page has a handful of elements).
elements=$(grep -o '"rootElements":[0-9]*' <<<"$json" | cut -d: -f2)
[ "${elements:-0}" -gt 20 ] || fail "the pages did not render ($elements elements)"
[ -s "$screenshot" ] || fail "no screenshot"
echo "ok: screenshot at $screenshot"
