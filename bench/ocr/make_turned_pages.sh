#!/bin/sh
# Renders A4 English pages of texts/eng.txt for the orientation bench and
# tests, at several resolutions, typefaces and kinds, each upright:
#   make_turned_pages.sh OUT-FOLDER [quick]
# Names: KIND-DPI-FONT.EXT; KIND is bw (Group 4 TIFF), grey (8-bit PNG),
# colour (JPEG of dark blue print on cream paper) or fax (a fine-mode fax,
# 204 x 196 dpi, Group 3). Each page's true text is OUT-FOLDER/eng.txt.
# "quick" makes a smaller set (one page per resolution and kind).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$1
set_size=${2:-full}
mkdir -p "$out"
fonts=/usr/share/fonts/truetype/dejavu
text=$(cat "$here/texts/eng.txt")
: > "$out/eng.txt"
i=0
while [ $i -lt 5 ]; do printf '%s\n' "$text" >> "$out/eng.txt"; i=$((i + 1)); done

# page DPI FONT-FILE KIND NAME: five blocks of the six lines at 11 pt on A4.
page() {
  dpi=$1 font=$2 kind=$3 name=$4
  w=$(awk -v d="$dpi" 'BEGIN { printf "%d", d * 8.27 }')
  h=$(awk -v d="$dpi" 'BEGIN { printf "%d", d * 11.69 }')
  margin=$((dpi * 2 / 3))
  block=$out/.block.png
  convert -density "$dpi" -font "$font" -pointsize 11 "label:$text" -gravity northwest \
    -background white -splice 0x$((dpi / 6)) "$block"
  case $kind in
    bw)
      convert "$block" "$block" "$block" "$block" "$block" -append -gravity northwest \
        -background white -splice ${margin}x${margin} -extent ${w}x${h} -threshold 50% \
        -type bilevel -compress group4 -units PixelsPerInch -density "$dpi" "$out/$name.tif" ;;
    grey)
      convert "$block" "$block" "$block" "$block" "$block" -append -gravity northwest \
        -background white -splice ${margin}x${margin} -extent ${w}x${h} -colorspace gray \
        -depth 8 -units PixelsPerInch -density "$dpi" "$out/$name.png" ;;
    colour)
      convert "$block" "$block" "$block" "$block" "$block" -append -gravity northwest \
        -background white -splice ${margin}x${margin} -extent ${w}x${h} \
        +level-colors 'rgb(20,30,110)','rgb(250,243,220)' -quality 85 \
        -units PixelsPerInch -density "$dpi" "$out/$name.jpg" ;;
    fax)
      convert "$block" "$block" "$block" "$block" "$block" -append -gravity northwest \
        -background white -splice ${margin}x${margin} -extent ${w}x${h} \
        -resize 1728x2292! -threshold 50% -type bilevel -compress fax \
        -units PixelsPerInch -density 204x196 "$out/$name.tif" ;;
  esac
  rm -f "$block"
}

if [ "$set_size" = quick ]; then
  for dpi in 150 300; do page $dpi $fonts/DejaVuSerif.ttf bw bw-$dpi-serif; done
  page 200 $fonts/DejaVuSans.ttf grey grey-200-sans
  page 300 $fonts/DejaVuSerif.ttf colour colour-300-serif
  page 200 $fonts/DejaVuSerif.ttf fax fax-200-serif
  exit 0
fi
for dpi in 150 200 300; do
  for font in DejaVuSerif DejaVuSans DejaVuSansMono DejaVuSerifCondensed DejaVuSans-Oblique; do
    page $dpi $fonts/$font.ttf bw bw-$dpi-$font
  done
done
page 400 $fonts/DejaVuSans.ttf bw bw-400-DejaVuSans
# ImageMagick renders a 600 dpi label slowly: the 300 dpi page doubled.
convert "$out/bw-300-DejaVuSerif.tif" -scale 200% -type bilevel -compress group4 \
  -units PixelsPerInch -density 600 "$out/bw-600-DejaVuSerif.tif"
for dpi in 150 300; do
  page $dpi $fonts/DejaVuSerif.ttf grey grey-$dpi-DejaVuSerif
  page $dpi $fonts/DejaVuSans.ttf colour colour-$dpi-DejaVuSans
done
page 200 $fonts/DejaVuSerif.ttf colour colour-200-DejaVuSerif
page 200 $fonts/DejaVuSerif.ttf fax fax-200-DejaVuSerif
page 200 $fonts/DejaVuSansMono.ttf fax fax-200-DejaVuSansMono
