#!/bin/sh
# Orientation page by page: made A4 English pages (make_turned_pages.sh:
# 150 to 600 dpi, five typefaces, bilevel, grey, colour, fine-mode fax) and
# real pages of tests/data/real_scans, each in the four turns, and pages
# with no right turn. For each page: the turn that makes it upright, the
# turn pixdoc decides (in-process, bin/orientation_page), the engine's full
# reading (turn and confidence: what `tesseract --psm 0` reports), the quick
# reading, the processor milliseconds of the decision; then for the upright
# pages the recognition's milliseconds and the decision's share of it; and
# with CONVERT=1 the /Rotate and the pdftotext recall of pixdoc's two-layer
# PDF of each turned page against the PDF of the same page upright.
#   bench/ocr/turned_pages.sh [build folder] [full|quick]
# PAGES (environment): a folder of pages make_turned_pages.sh made before.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/four_turns.sh"
build=$(cd "${1:-$here/../../build}" && pwd)
set_size=${2:-full}
probe=$build/bin/orientation_page
cli=$build/bin/pixdoc-cli
[ -x "$probe" ] || { echo "build orientation_page first"; exit 1; }
for tool in convert python3; do
  command -v $tool >/dev/null || { echo "missing $tool (scripts/setup-deps)"; exit 1; }
done
export OMP_THREAD_LIMIT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QHSOFT_HOME="$work/qhsoft"
pages=${PAGES:-}
if [ -z "$pages" ]; then
  pages=$work/made
  "$here/make_turned_pages.sh" "$pages" "$set_size"
fi
real=$here/../../tests/data/real_scans
mkdir -p "$work/t" "$work/still" "$work/logs"
for f in "$pages"/*.tif "$pages"/*.png "$pages"/*.jpg; do
  [ -f "$f" ] || continue
  cp "$f" "$work/t/"
done
for f in pport_g4.tif 8087_054.3B.tif 8071_093.3B.tif feyn.tif pageseg1.tif patent.png viewfax.tif \
         ccitt1.pbm eurotext.tif phototest.tif german.png lucasta.047.jpg zanotti-78.jpg \
         w91frag.jpg contrast-orig-60.jpg lighttext.jpg colorpage.030.jpg; do
  stem=${f%.*}
  case $f in *.pbm) convert "$real/$f" "$work/t/real-$stem.png" ;; *) cp "$real/$f" "$work/t/real-$f" ;; esac
done
four_turns "$work/t"

convert -size 2480x3508 -density 300 xc:white -monochrome -compress group4 "$work/still/blank.tif"
convert -seed 7 -size 1240x1754 plasma:fractal -blur 0x2 -density 150 "$work/still/photo.jpg"
convert -seed 11 -size 1240x1754 plasma:fractal -colorspace gray -threshold 50% -type bilevel \
  -density 150 -compress group4 "$work/still/noise.tif"
first=$(ls "$work/t"/bw-*-r0.tif | head -n 1)
w=$(identify -format %w "$first") h=$(identify -format %h "$first")
convert "$first" -crop "${w}x$((h * 45 / 100))+0+0" +repage -background white -gravity northwest \
  -extent "${h}x${w}" -compress group4 "$work/still/landscape.tif"
for f in form1.tif table.15.tif testfax4.tiff 1555.007.jpg; do cp "$real/$f" "$work/still/"; done

echo "Page by page (turn: clockwise degrees that make the page upright)"
printf '%-40s %4s %6s %4s %6s %5s %6s %7s\n' page want pixdoc full conf quick qconf osd_ms
# shellcheck disable=SC2046
"$probe" 0 $(ls "$work"/t/* "$work"/still/*) > "$work/probe.txt"
awk '{
  n = $1; want = "-"
  if (match(n, /-r[0-9]+\./)) { t = substr(n, RSTART + 2, RLENGTH - 3); want = (360 - t) % 360 }
  sub(/.*\//, "", n)
  ok = (want == "-") ? ($7 == 0 ? "" : " WRONG") : ($7 == want ? "" : " MISS")
  printf "%-40s %4s %6d %4d %6.2f %5d %6.2f %7.0f%s\n", n, want, $7, $3, $4, $11, $12, $8, ok
  if (want != "-") { pages++; if ($7 == want) right++ } else { still++; if ($7 == 0) kept++ }
} END { printf "\nright turn: %d of %d pages; left alone: %d of %d pages without a right turn\n",
        right, pages, kept, still }' "$work/probe.txt"

echo
echo "Upright pages: the decision against the recognition (English), ms"
# shellcheck disable=SC2046
"$probe" 9 $(ls "$work"/t/*-r0.*) | awk '{ n = $1; sub(/.*\//, "", n)
  printf "%-40s osd %5.0f ocr %6.0f share %5.1f%%\n", n, $8, $9, 100 * $8 / $9 }'

[ "${CONVERT:-0}" = 1 ] || exit 0
[ -x "$cli" ] || { echo "build pixdoc-cli first"; exit 1; }
echo
echo "pixdoc-cli --two-layer: /Rotate and pdftotext recall against the same page upright (%)"
"$cli" convert "$work/t" "$work/pdf" --two-layer --ocr-lang 2 --masks "*.*" -j 1 -q --log-dir "$work/logs" \
  >/dev/null 2>&1 || true
for pdf in "$work"/pdf/*-r0.pdf; do
  stem=$(basename "$pdf" -r0.pdf)
  pdftotext -enc UTF-8 "$pdf" "$work/$stem.up.txt"
  line=$(printf '%-32s' "$stem")
  for turn in 90 180 270; do
    turned=$work/pdf/$stem-r$turn.pdf
    rot=$(pdfinfo "$turned" 2>/dev/null | sed -n 's/^Page rot: *//p')
    pdftotext -enc UTF-8 "$turned" "$work/t.txt" 2>/dev/null || : > "$work/t.txt"
    line="$line r$turn rot ${rot:--} recall $(python3 "$here/recall.py" eng "$work/$stem.up.txt" "$work/t.txt")"
  done
  echo "$line"
done
