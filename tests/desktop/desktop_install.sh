#!/usr/bin/env bash
# Installs the build under a fresh prefix and checks the desktop integration
# there: the entry and the AppStream metadata pass their validators, the
# icons have their sizes, and the installed command-line program runs.
#
#   desktop_install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
app=app.brevalo.Brevalo
for f in bin/brevalo bin/brevalo-cli bin/brevalo-serve \
         share/applications/$app.desktop share/metainfo/$app.metainfo.xml; do
  [ -f "$prefix/$f" ] || fail "$f was not installed"
done

desktop-file-validate "$prefix/share/applications/$app.desktop"
grep -qx 'Categories=Graphics;Photography;' \
  "$prefix/share/applications/$app.desktop" || fail "categories"
grep -q '^MimeType=.*image/jpeg;.*image/webp\|^MimeType=.*image/webp;.*image/jpeg;' \
  "$prefix/share/applications/$app.desktop" || fail "mime types"
appstreamcli validate --no-net "$prefix/share/metainfo/$app.metainfo.xml"
# The whole tree: metadata, desktop entry and icon belong together.
appstreamcli validate-tree --no-net "$prefix"
grep -q "<release version=\"$version\"" \
  "$prefix/share/metainfo/$app.metainfo.xml" || fail "release $version missing"

for size in 16 24 32 48 64 128 256 512; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app.png
  [ -f "$icon" ] || fail "no ${size}px icon"
  [ "$(vipsheader -f width "$icon")x$(vipsheader -f height "$icon")" = \
    "${size}x${size}" ] || fail "the ${size}px icon has another size"
done

out=$("$prefix/bin/brevalo-cli" --version)
[ "$out" = "v$version" ] || fail "installed brevalo-cli --version: $out"
echo "ok: installed under $prefix"
