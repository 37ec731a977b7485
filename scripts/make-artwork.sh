#!/usr/bin/env bash
# Draws the page's four PNG images into resources/. The PNGs are committed; run this only to
# redraw them (needs ImageMagick and the DejaVu fonts).
set -euo pipefail
cd "$(dirname "$0")/../resources"

font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
strip=(-strip -define 'png:exclude-chunks=date,time')

# Product wordmark, 160 x 65, on transparent.
convert -size 160x65 xc:none -font "$font" -pointsize 40 -fill '#d8d8d8' \
    -gravity north -annotate +0+0 'Tobri' \
    -fill '#e07020' -draw 'rectangle 22,44 138,46' "${strip[@]}" tobrilogo.png

# Maker banner, 371 x 69, grey on transparent.
convert -size 371x69 xc:none -font "$font" -pointsize 34 -fill '#9a9a9a' \
    -gravity center -annotate +0-6 'MARQUENT AUDIO' \
    -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -pointsize 13 \
    -annotate +0+22 'sound tools for curious ears' "${strip[@]}" bannertitle.png

# Background, 256 x 256: dark grey, textured, darker towards the edges.
convert -size 256x256 radial-gradient:'#3a3a3a'-'#101010' \
    \( -size 256x256 xc:gray50 -seed 7 +noise Gaussian -blur 0x0.6 -colorspace gray \) \
    -compose softlight -composite -depth 8 "${strip[@]}" blackground.png

# Folder icon, 30 x 20.
convert -size 30x20 xc:none -fill '#c9a14a' -stroke '#8a6a22' \
    -draw 'roundrectangle 1,3 12,8 2,2' -draw 'roundrectangle 1,5 28,18 2,2' \
    "${strip[@]}" folder.png

identify tobrilogo.png bannertitle.png blackground.png folder.png
