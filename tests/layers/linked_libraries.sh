#!/usr/bin/env bash
# linked_libraries.sh BREVALO BREVALO_SERVE BREVALO_CLI
# Reads each program's NEEDED entries: the window loads WebKitGTK (which shows
# the check reads them), brevalo-serve loads GTK for its dialogs but no
# WebKit, brevalo-cli loads neither.
set -u
status=0
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'; }
# expect PROGRAM yes|no PATTERN
expect() {
  local libs
  libs=$(needed "$1")
  if [ -z "$libs" ]; then
    echo "FAIL $1: no NEEDED entries read"
    status=1
  elif grep -Eq "$3" <<<"$libs"; then
    [ "$2" = yes ] || { echo "FAIL $(basename "$1") loads $(grep -E "$3" <<<"$libs" | tr '\n' ' ')"; status=1; }
  else
    [ "$2" = no ] || { echo "FAIL $(basename "$1") does not load $3"; status=1; }
  fi
}
webkit='^lib(webkit2gtk|javascriptcoregtk)'
gtk='^lib(gtk|gdk)-3'
expect "$1" yes "$webkit"
expect "$2" no "$webkit"
expect "$2" yes "$gtk"
expect "$3" no "$webkit"
expect "$3" no "$gtk"
[ $status -eq 0 ] && echo "ok: only the window loads WebKitGTK; brevalo-cli loads no GTK"
exit $status
