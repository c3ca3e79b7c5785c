#!/usr/bin/env bash
# Builds the Debian package from the build tree with CPack and checks it:
# name, control fields (dependencies from the binaries, libvips-tools
# recommended), contents in their places (the copyright file and changelog
# in the package's documentation folder), lintian's errors when lintian is
# installed, and the unpacked brevalo-cli running a conversion.
#
#   deb.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$work/out/brevalo_${version}_amd64.deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/out")"

info=$(dpkg-deb --info "$deb")
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = brevalo ] || fail "package name"
[ "$(field Version)" = "$version" ] || fail "version $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "architecture"
[ "$(field Recommends)" = "libvips-tools, libnotify-bin" ] || fail "recommends: $(field Recommends)"
[ "$(field Suggests)" = python3-nautilus ] || fail "suggests: $(field Suggests)"
depends=$(field Depends)
for lib in libc6 libjpeg62-turbo libpng16-16 libwebp7 libgtk-3-0 \
           libwebkit2gtk-4.1-0 libcurl4; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

contents=$(dpkg-deb --contents "$deb")
for f in ./usr/bin/brevalo ./usr/bin/brevalo-cli ./usr/bin/brevalo-serve \
         ./usr/share/applications/app.brevalo.Brevalo.desktop \
         ./usr/share/metainfo/app.brevalo.Brevalo.metainfo.xml \
         ./usr/share/icons/hicolor/256x256/apps/app.brevalo.Brevalo.png \
         ./usr/lib/systemd/user/brevalo-watch@.service \
         ./usr/share/doc/brevalo/copyright ./usr/share/doc/brevalo/changelog.gz \
         ./usr/bin/brevalo-optimise \
         ./usr/share/nemo/actions/app.brevalo.Brevalo.nemo_action \
         ./usr/share/kio/servicemenus/app.brevalo.Brevalo.desktop \
         ./usr/share/Thunar/sendto/app.brevalo.Brevalo-optimise.desktop \
         ./usr/share/nautilus-python/extensions/brevalo.py; do
  grep -q " $f\$" <<<"$contents" || fail "$f is not in the package"
done
if grep -q "include/\|\.a\$\|/tests/" <<<"$contents"; then
  fail "the package carries build files: $contents"
fi

if command -v lintian >/dev/null; then
  # Errors fail; warnings (no manual pages, for one) are only reported.
  status=0
  report=$(lintian --tag-display-limit 0 "$deb" 2>&1) || status=$?
  grep '^W:' <<<"$report" || true
  if grep '^E:' <<<"$report"; then
    fail "lintian errors"
  fi
  [ "$status" -eq 0 ] || fail "lintian ended with status $status: $report"
else
  echo "lintian is not installed: its checks were skipped"
fi

dpkg-deb -x "$deb" "$work/root"
mkdir -p "$work/home"
printf 'P3\n2 2\n255\n0 0 0 255 0 0 0 255 0 0 0 255\n' >"$work/in.ppm"
vips copy "$work/in.ppm" "$work/in.jpg"
HOME=$work/home "$work/root/usr/bin/brevalo-cli" -f webp -o "$work/conv" \
  "$work/in.jpg" || fail "the unpacked brevalo-cli did not convert"
[ -s "$work/conv/in.webp" ] || fail "no output"
echo "ok: $(basename "$deb")"
