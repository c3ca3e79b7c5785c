#!/usr/bin/env bash
# Makes the seed corpus under fuzz/corpus/ with ImageMagick: tiny files (a few
# hundred bytes) covering the stored variants each decoder must handle. The
# result is committed; run this again only to change the seeds.
set -euo pipefail
cd "$(dirname "$0")"
rm -rf corpus/jpeg_decode corpus/png_decode corpus/webp_decode corpus/encode
mkdir -p corpus/jpeg_decode corpus/png_decode corpus/webp_decode corpus/encode
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 12x9 gradient:red-blue "$tmp/rgb.png"
convert -size 12x9 gradient:black-white -colorspace Gray "$tmp/grey.png"
convert "$tmp/rgb.png" -alpha set -channel A -evaluate set 50% +channel "$tmp/rgba.png"

j=corpus/jpeg_decode
convert "$tmp/rgb.png" -quality 60 "$j/baseline.jpg"
convert "$tmp/rgb.png" -quality 60 -interlace Plane "$j/progressive.jpg"
convert "$tmp/grey.png" -quality 60 "$j/grey.jpg"
convert "$tmp/rgb.png" -quality 60 -sampling-factor 1x1 "$j/444.jpg"
convert "$tmp/rgb.png" -quality 60 -colorspace CMYK "$j/cmyk.jpg"
# Orientation 6 (turn clockwise) in an EXIF segment right after SOI.
{
  head -c 2 "$j/baseline.jpg"
  printf '\xff\xe1\x00\x22Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08\x00\x01'
  printf '\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00\x00\x00\x00\x00'
  tail -c +3 "$j/baseline.jpg"
} > "$j/exif-6.jpg"

p=corpus/png_decode
convert "$tmp/rgb.png" "PNG24:$p/rgb.png"
convert "$tmp/rgba.png" "PNG32:$p/rgba.png"
convert "$tmp/rgb.png" "PNG48:$p/rgb16.png"
convert "$tmp/rgb.png" -colors 4 "PNG8:$p/palette.png"
convert "$tmp/grey.png" -depth 2 "$p/grey2.png"
convert "$tmp/grey.png" -alpha set -channel A -evaluate set 40% +channel "$p/grey-alpha.png"
convert "$tmp/rgb.png" -interlace PNG "PNG24:$p/interlaced.png"

w=corpus/webp_decode
convert "$tmp/rgb.png" -quality 50 "$w/lossy.webp"
convert "$tmp/rgba.png" -quality 50 "$w/lossy-alpha.webp"
convert "$tmp/rgba.png" -define webp:lossless=true "$w/lossless.webp"

# HEIF (HEVC and AV1, with alpha) and JPEG XL with the vips tool.
heif_and_jxl_seeds() {
  rm -rf corpus/heif_decode corpus/jxl_decode
  mkdir -p corpus/heif_decode corpus/jxl_decode
  local h=corpus/heif_decode x=corpus/jxl_decode
  vips heifsave "$tmp/rgb.png" "$h/hevc.heic" --Q 30
  vips heifsave "$tmp/rgba.png" "$h/hevc-alpha.heic" --Q 30
  vips heifsave "$tmp/rgb.png" "$h/av1.avif" --Q 30 --compression av1
  vips heifsave "$tmp/rgba.png" "$h/av1-alpha.avif" --Q 30 --compression av1
  vips jxlsave "$tmp/rgb.png" "$x/lossy.jxl" --Q 50
  vips jxlsave "$tmp/rgba.png" "$x/lossy-alpha.jxl" --Q 50
  vips jxlsave "$tmp/grey.png" "$x/lossless-grey.jxl" --lossless
}
heif_and_jxl_seeds

# JPEG 2000 with the vips tool: lossy RGB with chroma at half size, lossless
# with alpha, grey in small tiles.
jp2k_seeds() {
  rm -rf corpus/jp2k_decode
  mkdir -p corpus/jp2k_decode
  local k=corpus/jp2k_decode
  vips jp2ksave "$tmp/rgb.png" "$k/ycc-420.jp2" --Q 30 --subsample-mode on
  vips jp2ksave "$tmp/rgba.png" "$k/lossless-alpha.jp2" --lossless
  vips jp2ksave "$tmp/grey.png" "$k/grey-tiles.jp2" --Q 30 --tile-width 4 --tile-height 4
}
jp2k_seeds

# The encoder target reads a small header and then pixel bytes.
head -c 300 "$tmp/rgb.png" > corpus/encode/bytes-a
printf '\x07\x05\x02\x50\x13\x21\x0c\x01' > corpus/encode/header-rgba
cat "$p/rgba.png" >> corpus/encode/header-rgba
printf '\x10\x10\x00\x64\x02\x03\x05\x00' > corpus/encode/header-grey
cat "$j/grey.jpg" >> corpus/encode/header-grey
ls -l corpus/*/
