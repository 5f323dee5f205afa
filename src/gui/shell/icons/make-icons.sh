#!/bin/sh
# Draws the application icon MAINICON (a gauge glass with water rising towards a marked level)
# with ImageMagick at 256 x 256 and scales it down to the other sizes.
# Usage: src/gui/shell/icons/make-icons.sh   (writes waterlevel-<size>.png beside itself)
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The water: a vertical gradient clipped to the inside of the glass, with a wavy surface.
convert -size 256x256 gradient:'#6fc3ff'-'#0b4f9c' "$tmp/gradient.png"
convert -size 256x256 xc:none -fill white \
    -draw "path 'M 60,118 C 88,102 108,134 136,118 C 164,102 184,134 204,118 L 204,214 Q 204,228 190,228 L 70,228 Q 56,228 56,214 L 56,120 Z'" \
    "$tmp/water-mask.png"
convert "$tmp/gradient.png" "$tmp/water-mask.png" -alpha off -compose CopyOpacity -composite "$tmp/water.png"

convert -size 256x256 xc:none \
    -fill '#eef7ffcc' -stroke '#2b3a4a' -strokewidth 10 \
    -draw "roundrectangle 50,24 210,234 18,18" \
    "$tmp/water.png" -compose Over -composite \
    -stroke '#2b3a4a' -strokewidth 6 \
    -draw "line 64,62 96,62" -draw "line 64,90 84,90" \
    -draw "line 64,118 96,118" -draw "line 64,146 84,146" \
    -draw "line 64,174 96,174" -draw "line 64,202 84,202" \
    -stroke '#e8412c' -strokewidth 10 -draw "line 28,70 232,70" \
    -fill '#e8412c' -stroke none -draw "polygon 8,50 8,90 34,70" \
    -draw "polygon 248,50 248,90 222,70" \
    -depth 8 "$tmp/waterlevel-256.png"

cp "$tmp/waterlevel-256.png" waterlevel-256.png
for size in 128 64 48 32 16; do
    convert "$tmp/waterlevel-256.png" -filter Lanczos -resize ${size}x${size} \
        -depth 8 -define png:color-type=6 waterlevel-$size.png
done
