#!/usr/bin/env bash
# Draws the program icon (the picture of rovexset.svg) as PNGs and the 16-colour Windows .ico.
set -euo pipefail
cd "$(dirname "$0")"
draw() { # size
    local s=$1
    convert -size 32x32 xc:none \
        -fill '#0b3d91' -stroke '#002060' -draw 'roundrectangle 1,1 30,30 4,4' -stroke none \
        -fill '#ffffff' -draw 'rectangle 6,7 25,8' -draw 'rectangle 6,15 25,16' -draw 'rectangle 6,23 25,24' \
        -fill '#ffb000' -draw 'rectangle 18,5 21,10' -draw 'rectangle 9,13 12,18' -draw 'rectangle 15,21 18,26' \
        -filter point -resize "${s}x${s}" "png32:rovexset-${s}.png"
}
draw 16; draw 32; draw 64; draw 256
# Windows icon 128: 32x32 and 16x16, 16 colours each.
convert rovexset-32.png rovexset-16.png -background '#c0c0c0' -alpha remove -colors 16 -type Palette -compress none rovexset.ico
