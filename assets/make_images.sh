#!/usr/bin/env bash
# Draws the application's images into assets/images with ImageMagick (Debian's imagemagick; the
# wordmark is set in Inter from fonts-inter). The PNGs are committed; run this again after a
# change here and look at them.
#   header.png      the "Quorvel" wordmark in the brand gradient, 56 px high (shown 28 px high)
#   quorvel.png     the logo, 240 x 240 (shown 120 x 120)
#   shield_ok.png   a white shield with a check cut out, on transparent (inside the connect orb)
#   shield_bad.png  the same with a cross
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/images"
font="${QUORVEL_INTER_FONT_DIR:-/usr/share/fonts/opentype/inter}/Inter-ExtraBold.otf"
[ -f "$font" ] || { echo "make_images: $font is missing (install fonts-inter)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

pink=#FF4FA3 rose=#FF7BBD peach=#FFB38A
save() { convert "$1" -strip -define png:exclude-chunks=date,time "PNG32:$2"; }

# A left-to-right gradient through the three brand colours, w x h.
gradient() {
  local w=$1 h=$2 half=$(( $1 / 2 ))
  convert -size "${half}x$h" "gradient:$pink-$rose" -rotate -90 -resize "${half}x$h!" "$work/g1.png"
  convert -size "$(( w - half ))x$h" "gradient:$rose-$peach" -rotate -90 -resize "$(( w - half ))x$h!" "$work/g2.png"
  convert "$work/g1.png" "$work/g2.png" +append "$3"
}

# Wordmark: the text's shape, 44 px of ink in a 56 px high image, filled with the gradient.
convert -background none -fill white -font "$font" -pointsize 200 label:Quorvel -trim +repage \
  -resize x44 "$work/word.png"
width=$(( $(identify -format %w "$work/word.png") + 8 ))
convert "$work/word.png" -gravity center -background none -extent "${width}x56" "$work/mask.png"
gradient "$width" 56 "$work/fill.png"
convert "$work/fill.png" \( "$work/mask.png" -alpha extract \) -alpha off -compose CopyOpacity -composite "$work/header.png"
save "$work/header.png" "$out/header.png"

# Shield: drawn 4x large and scaled down for smooth edges.
shield='M 384,40 L 680,150 L 680,390 C 680,570 560,700 384,760 C 208,700 88,570 88,390 L 88,150 Z'
check='M 232,400 L 340,508 L 548,300'
cross='M 262,278 L 506,522 M 506,278 L 262,522'
mark() {
  convert -size 768x800 xc:none -fill white -draw "path '$shield'" "$work/shield.png"
  convert -size 768x800 xc:none -fill none -stroke white -strokewidth 64 -draw "stroke-linecap round stroke-linejoin round path '$1'" "$work/mark.png"
  convert "$work/shield.png" "$work/mark.png" -compose DstOut -composite -resize 192x200 "$work/$2"
  save "$work/$2" "$out/$2"
}
mark "$check" shield_ok.png
mark "$cross" shield_bad.png

# Logo: a rounded square in the brand gradient (top left to bottom right) with the shield.
gradient 960 960 "$work/square.png"
convert "$work/square.png" -distort SRT 45 -gravity center -crop 960x960+0+0 +repage "$work/diagonal.png"
convert -size 960x960 xc:none -fill white -draw "roundrectangle 0,0 959,959 220,220" "$work/corners.png"
convert "$work/diagonal.png" \( "$work/corners.png" -alpha extract \) -alpha off -compose CopyOpacity -composite "$work/base.png"
convert -size 768x800 xc:none -fill white -draw "path '$shield'" "$work/logo_shield.png"
convert -size 768x800 xc:none -fill none -stroke white -strokewidth 72 -draw "stroke-linecap round stroke-linejoin round path '$check'" "$work/logo_mark.png"
convert "$work/logo_shield.png" "$work/logo_mark.png" -compose DstOut -composite -resize 640x667 "$work/logo_fg.png"
convert "$work/base.png" "$work/logo_fg.png" -gravity center -geometry +0+10 -compose Over -composite -resize 240x240 "$work/logo.png"
save "$work/logo.png" "$out/quorvel.png"
echo "make_images: $(ls "$out")"
