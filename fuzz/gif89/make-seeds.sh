#!/usr/bin/env bash
# Remakes the seed GIFs with Debian's ImageMagick: animations, offsets,
# interlace, GIF87a, transparency, local tables and a 256-colour plasma.
set -euo pipefail
cd "$(dirname "$0")"
convert=$(dpkg -L imagemagick-6.q16 | grep '/bin/convert-im6.q16$')
rm -rf seeds && mkdir seeds
"$convert" -size 12x9 xc:red xc:lime xc:blue -loop 0 seeds/solid3.gif
"$convert" -size 40x40 xc:yellow \( -size 8x8 xc:red -repage 40x40+5+5 \) \
           \( -size 20x7 gradient:red-blue -repage 40x40+30+36 \) seeds/offsets.gif
"$convert" -seed 7 -size 21x13 plasma:fractal -interlace GIF seeds/interlaced.gif
"$convert" -seed 5 -size 17x9 plasma:fractal -colors 16 GIF87:seeds/gif87a.gif
"$convert" -size 16x12 xc:none -fill blue -draw "rectangle 3,3 10,8" \
           \( -size 16x12 xc:none -fill green -draw "circle 8,6 8,2" \) seeds/transparent.gif
"$convert" -seed 42 -size 48x32 plasma:fractal -colors 256 seeds/plasma256.gif
"$convert" -seed 11 -size 16x16 plasma:fractal plasma:red-yellow plasma:blue-white seeds/localtables.gif
"$convert" -size 8x4 xc:white -comment "a comment block" seeds/comment.gif
