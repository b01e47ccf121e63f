#!/bin/sh
# Renders one page per language from texts/LANG.txt with an installed font:
#   make_pages.sh OUT-FOLDER a4     A4 at 300 dpi: the six lines stacked six
#                                   times (LANG.tif, its true text in LANG.txt)
#   make_pages.sh OUT-FOLDER small  the six lines alone on a small page
# 12 pt, black and white, Group 4. Fonts: AR PL UMing (Chinese, and Japanese,
# whose kana it carries), UnBatang (Korean), DejaVu Serif (Latin, Cyrillic).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$1
size=${2:-a4}
mkdir -p "$out"
for lang in eng fra rus chi_sim chi_tra kor jpn; do
  case $lang in
    chi_sim|chi_tra|jpn) font=/usr/share/fonts/truetype/arphic/uming.ttc ;;
    kor) font=/usr/share/fonts/truetype/unfonts-core/UnBatang.ttf ;;
    *) font=/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf ;;
  esac
  text=$(cat "$here/texts/$lang.txt")
  if [ "$size" = small ]; then
    printf '%s\n' "$text" > "$out/$lang.txt"
    convert -density 300 -font "$font" -pointsize 12 "label:$text" \
      -bordercolor white -border 150 -threshold 50% -type bilevel -compress group4 "$out/$lang.tif"
    continue
  fi
  # A label of the whole page exceeds ImageMagick's size limit: one block of
  # the six lines is rendered and stacked.
  convert -density 300 -font "$font" -pointsize 12 "label:$text" -gravity northwest \
    -background white -splice 0x40 "$out/$lang.block.png"
  : > "$out/$lang.txt"
  set --
  i=0
  while [ $i -lt 6 ]; do
    printf '%s\n' "$text" >> "$out/$lang.txt"
    set -- "$@" "$out/$lang.block.png"
    i=$((i + 1))
  done
  convert "$@" -append -gravity northwest -background white -splice 200x160 \
    -extent 2480x3508 -threshold 50% -type bilevel -compress group4 \
    -units PixelsPerInch -density 300 "$out/$lang.tif"
  rm -f "$out/$lang.block.png"
done
