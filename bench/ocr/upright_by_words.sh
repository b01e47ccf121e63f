#!/bin/sh
# Upright by its words: the pages of the orientation bench (made A4 English
# pages, make_turned_pages.sh quick, and real pages of tests/data/real_scans)
# in the four turns, each recognised as it stands (bin/upright_words); per
# page the words of three letters or more, the share of them wider than
# tall, their median confidence and whether they settle the page upright.
# Then the bounds the rule keeps from: the lowest median of the upright pages
# it settles, and the highest of the turned pages (upside down, or turned by
# a quarter with their words mostly wide).
#   bench/ocr/upright_by_words.sh [build folder]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/four_turns.sh"
build=$(cd "${1:-$here/../../build}" && pwd)
probe=$build/bin/upright_words
[ -x "$probe" ] || { echo "build upright_words first"; exit 1; }
command -v convert >/dev/null || { echo "missing convert (scripts/setup-deps)"; exit 1; }
export OMP_THREAD_LIMIT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
real=$here/../../tests/data/real_scans
mkdir -p "$work/t"
"$here/make_turned_pages.sh" "$work/made" quick >/dev/null
for f in "$work"/made/*.tif "$work"/made/*.png "$work"/made/*.jpg; do
  [ -f "$f" ] && cp "$f" "$work/t/"
done
for f in pport_g4.tif 8087_054.3B.tif 8071_093.3B.tif feyn.tif pageseg1.tif patent.png \
         ccitt1.pbm eurotext.tif phototest.tif german.png lucasta.047.jpg zanotti-78.jpg \
         w91frag.jpg contrast-orig-60.jpg lighttext.jpg colorpage.030.jpg table.15.tif \
         table.27.tif 1555.007.jpg; do
  stem=${f%.*}
  # JPEG pages are turned as PNG: a second JPEG compression ruins faint print.
  case $f in *.pbm|*.jpg) convert "$real/$f" "$work/t/real-$stem.png" ;; *) cp "$real/$f" "$work/t/real-$f" ;; esac
done
four_turns "$work/t"
printf '%-36s %5s %5s %5s %s\n' page words wide conf settled
# shellcheck disable=SC2046
"$probe" $(ls "$work"/t/*) | awk '{
  n = split($1, p, "/"); page = p[n]
  printf "%-36s %5s %5s %5s %s\n", page, $2, $3, $4, $5
  turned = page !~ /-r0\./
  if ($5 == "upright") {
    if (turned) wrong++
    if (!turned && (low == "" || $4 < low)) low = $4
  } else if (turned && $3 >= 0.9 && $4 > high) high = $4
} END {
  printf "lowest median of the upright pages settled: %s\n", low
  printf "highest median of turned pages with mostly wide words: %s\n", high + 0
  printf "turned pages settled upright: %d\n", wrong
}'
