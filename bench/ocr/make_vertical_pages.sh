#!/bin/sh
# Renders pages set in vertical columns from texts/LANG.txt, one column per
# line of the text, the first column at the right, 12 pt at 300 dpi, black
# and white, Group 4:
#   make_vertical_pages.sh OUT-FOLDER [REPEAT]
# writes LANG.tif with its true text in reading order (LANG.txt) for
# chi_sim, chi_tra, jpn and kor, and mixed.tif: a horizontal heading over
# vertical Traditional Chinese columns and a horizontal caption under them.
# REPEAT (default 2) sets how often the six lines repeat across the page.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$1
repeat=${2:-2}
mkdir -p "$out"

# column FONT TEXT PNG: the characters of TEXT stacked top to bottom.
column() {
  stacked=$(printf '%s' "$2" | sed 's/./&\n/g' | sed '/^$/d')
  convert -density 300 -font "$1" -pointsize 12 -gravity north -interline-spacing ${SPACING:-0} \
    "label:$stacked" -gravity northwest -background white -splice 40x0 "$3"
}

# columns LANG FONT: the columns of the page, right to left, appended into
# $out/LANG.cols.png; the true text into $out/LANG.txt.
columns() {
  lang=$1 font=$2
  : > "$out/$lang.txt"
  set --
  i=0 n=0
  while [ $i -lt "$repeat" ]; do
    while IFS= read -r line; do
      [ -n "$line" ] || continue
      column "$font" "$line" "$out/$lang.col$n.png"
      printf '%s\n' "$line" >> "$out/$lang.txt"
      # Right to left: each new column goes in front.
      set -- "$out/$lang.col$n.png" "$@"
      n=$((n + 1))
    done < "$here/texts/$lang.txt"
    i=$((i + 1))
  done
  convert "$@" -background white -gravity north +append "$out/$lang.cols.png"
  rm -f "$@"
}

finish() {  # PNG TIF
  convert "$1" -bordercolor white -border 150 -threshold 50% -type bilevel \
    -compress group4 -units PixelsPerInch -density 300 "$2"
}

for lang in chi_sim chi_tra jpn kor; do
  case $lang in
    kor) font=/usr/share/fonts/truetype/unfonts-core/UnBatang.ttf ;;
    *) font=/usr/share/fonts/truetype/arphic/uming.ttc ;;
  esac
  columns "$lang" "$font"
  finish "$out/$lang.cols.png" "$out/$lang.tif"
done

# The mixed page: heading, the Traditional Chinese columns, caption.
uming=/usr/share/fonts/truetype/arphic/uming.ttc
heading=港務局檔案館年度報告
caption=圖一：檔案館的掃描工作
convert -density 300 -font "$uming" -pointsize 18 "label:$heading" "$out/heading.png"
convert -density 300 -font "$uming" -pointsize 12 "label:$caption" "$out/caption.png"
convert "$out/heading.png" \( "$out/chi_tra.cols.png" -gravity north -splice 0x80 \) \
  \( "$out/caption.png" -gravity north -splice 0x80 \) -background white -gravity center -append \
  "$out/mixed.png"
{ printf '%s\n' "$heading"; cat "$out/chi_tra.txt"; printf '%s\n' "$caption"; } > "$out/mixed.txt"
finish "$out/mixed.png" "$out/mixed.tif"
rm -f "$out"/*.cols.png "$out/heading.png" "$out/caption.png" "$out/mixed.png"
