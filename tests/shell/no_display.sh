#!/usr/bin/env bash
# The window program started where there is no display (an SSH session, a
# container): it says so on standard error, points to brevalo-serve, opens
# nothing and ends with status 1.
#
#   no_display.sh PROGRAM
set -uo pipefail
program=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" \
  XDG_CONFIG_HOME="$work/home/config" timeout 60 "$program" \
  >"$work/out" 2>"$work/err"
status=$?

fail() {
  echo "FAIL: $1" >&2
  echo "--- stdout" >&2; cat "$work/out" >&2
  echo "--- stderr" >&2; cat "$work/err" >&2
  exit 1
}
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
grep -q 'cannot open the display' "$work/err" || fail "no word of the display"
grep -q 'brevalo-serve' "$work/err" || fail "no word of brevalo-serve"
echo "ok: exit status 1, $(head -c 200 "$work/err")"
