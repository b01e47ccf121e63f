#!/bin/sh
# Pages of one to four vertical columns, and the pages of
# make_vertical_pages.sh: recall and reading order of pixdoc's two-layer PDF
# in pdftotext and mutool, beside `tesseract -l LANG_vert --psm 5` (the page
# as one vertical block with the vertical model) and `tesseract -l LANG`.
#   bench/ocr/vertical_columns.sh [build folder] [other build folder]
# With a second build folder its pixdoc-cli is measured too (before/after).
# Strips: all six lines of texts/chi_sim.txt in one column, 160 pixels
# wide, at 300 dpi, tagged 96 dpi, with no resolution, scaled to 150 dpi.
# Columns: the first two and three lines of texts/chi_tra.txt.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
other=${2:+$(cd "$2" && pwd)}
for tool in tesseract pdftotext mutool python3 convert; do
  command -v $tool >/dev/null || { echo "missing $tool (scripts/setup-deps)"; exit 1; }
done
export OMP_THREAD_LIMIT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QHSOFT_HOME="$work/qhsoft"
uming=/usr/share/fonts/truetype/arphic/uming.ttc
in=$work/in
mkdir -p "$in"
stack() { printf '%s' "$1" | sed 's/./&\n/g' | sed '/^$/d'; }

"$here/make_vertical_pages.sh" "$in" >/dev/null
text=$(tr -d '\n' < "$here/texts/chi_sim.txt")
printf '%s\n' "$text" > "$in/strip.txt"
convert -density 300 -font $uming -pointsize 12 -gravity north "label:$(stack "$text")" \
  -gravity center -background white -extent 160x -threshold 50% -type bilevel \
  -compress group4 -units PixelsPerInch -density 300 "$in/strip.tif"
convert "$in/strip.tif" -density 96 -compress group4 "$in/strip96.tif"
convert "$in/strip.tif" -units Undefined -density 0 -compress group4 "$in/strip_none.tif"
convert "$in/strip.tif" -resize 50% -threshold 50% -type bilevel -compress group4 \
  -units PixelsPerInch -density 150 "$in/strip150.tif"
for f in strip96 strip_none strip150; do cp "$in/strip.txt" "$in/$f.txt"; done
for n in 2 3; do
  head -n $n "$here/texts/chi_tra.txt" > "$in/tra$n.txt"
  set --
  i=0
  while IFS= read -r line; do
    convert -density 300 -font $uming -pointsize 12 -gravity north "label:$(stack "$line")" \
      -gravity west -background white -splice 40x0 "$work/col$i.png"
    set -- "$work/col$i.png" "$@"
    i=$((i + 1))
  done < "$in/tra$n.txt"
  convert "$@" -gravity north -background white +append -bordercolor white -border 120 \
    -threshold 50% -type bilevel -compress group4 -units PixelsPerInch -density 300 "$in/tra$n.tif"
done

lang_of() { case $1 in strip*|chi_sim) echo chi_sim ;; jpn) echo jpn ;; kor) echo kor ;; *) echo chi_tra ;; esac; }
. "$here/language_code.sh"
figures() {  # TRUTH PDF-OR-TXT LANG
  if [ ! -f "$2" ]; then echo "-    -    -    -   "; return; fi
  case $2 in
    *.pdf) pdftotext -enc UTF-8 "$2" "$2.pt.txt" 2>/dev/null
           mutool draw -q -F txt -o "$2.mu.txt" "$2" 2>/dev/null ;;
    *) cp "$2" "$2.pt.txt"; cp "$2" "$2.mu.txt" ;;
  esac
  printf '%5s %5s %5s %5s' "$(python3 "$here/recall.py" "$3" "$1" "$2.pt.txt")" \
    "$(python3 "$here/recall.py" "$3" "$1" "$2.mu.txt")" \
    "$(python3 "$here/reading_order.py" "$1" "$2.pt.txt")" \
    "$(python3 "$here/reading_order.py" "$1" "$2.mu.txt")"
}
for lang in chi_sim chi_tra jpn kor; do
  mkdir -p "$work/$lang"
  for f in "$in"/*.tif; do
    stem=$(basename "$f" .tif)
    [ "$(lang_of "$stem")" = $lang ] && cp "$f" "$work/$lang/"
  done
  "$build/bin/pixdoc-cli" convert "$work/$lang" "$work/out" --two-layer --ocr-lang "$(code_of $lang)" \
    -j 1 -q --log-dir "$work/logs" >/dev/null 2>&1 || true
  if [ -n "$other" ]; then
    "$other/bin/pixdoc-cli" convert "$work/$lang" "$work/before" --two-layer \
      --ocr-lang "$(code_of $lang)" -j 1 -q --log-dir "$work/logs" >/dev/null 2>&1 || true
  fi
done
echo "recall (pdftotext, mutool) and reading order (pdftotext, mutool), %"
printf '%-11s | %-23s | %-23s | %-23s | %s\n' page pixdoc before tess-vert-psm5 tess-horizontal
for f in "$in"/*.tif; do
  stem=$(basename "$f" .tif)
  lang=$(lang_of "$stem")
  tesseract "$f" "$work/$stem.v" -l ${lang}_vert --psm 5 >/dev/null 2>&1 || true
  tesseract "$f" "$work/$stem.h" -l $lang >/dev/null 2>&1 || true
  printf '%-11s | %s | %s | %s | %s\n' "$stem" "$(figures "$in/$stem.txt" "$work/out/$stem.pdf" $lang)" \
    "$(figures "$in/$stem.txt" "$work/before/$stem.pdf" $lang)" \
    "$(figures "$in/$stem.txt" "$work/$stem.v.txt" $lang)" \
    "$(figures "$in/$stem.txt" "$work/$stem.h.txt" $lang)"
done
