#!/bin/sh
# The text layer of pages set in vertical columns (make_vertical_pages.sh:
# Simplified and Traditional Chinese, Japanese, Korean, and a mixed page with
# a horizontal heading and caption), one row per page and producer:
#   bench/ocr/vertical_text.sh [build folder] [pages]
# Producers: pixdoc (pixdoc-cli --two-layer), tess-h (`tesseract -l LANG
# pdf`, layout analysis and the horizontal model), tess-v (`tesseract -l
# LANG_vert --psm 5 pdf`, the page as one vertical block with the vertical
# model) and ocrmypdf (`ocrmypdf -l LANG`, when installed).
# Columns: recall of the true text in pdftotext and in pdf.js, blanks
# between two CJK characters (spaced pairs, %) in pdftotext, mutool and
# pdf.js, and the reading order (reading_order.py, %) in pdftotext and
# pdf.js; then the medians of every producer. Every process that recognises
# runs with OMP_THREAD_LIMIT=1.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
pages=${2:-"chi_sim chi_tra jpn kor mixed"}
for tool in tesseract pdftotext mutool node npm python3 convert; do
  command -v $tool >/dev/null || { echo "missing $tool (scripts/setup-deps)"; exit 1; }
done
cli=$build/bin/pixdoc-cli
[ -x "$cli" ] || { echo "build pixdoc-cli first ($build/bin)"; exit 1; }
[ -d "$here/pdfjs/node_modules/pdfjs-dist" ] ||
  (cd "$here/pdfjs" && npm ci --no-audit --no-fund >/dev/null 2>&1) ||
  { echo "npm ci in $here/pdfjs failed"; exit 1; }

export OMP_THREAD_LIMIT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QHSOFT_HOME="$work/qhsoft"
mkdir -p "$work/pages" "$work/logs" "$work/pixdoc" "$work/out"
"$here/make_vertical_pages.sh" "$work/pages"

lang_of() { case $1 in mixed) echo chi_tra ;; *) echo "$1" ;; esac; }
. "$here/language_code.sh"

rows=$work/rows
: > "$rows"
# measure PAGE LANG PRODUCER PDF: prints and keeps the row of one PDF.
measure() {
  page=$1 lang=$2 producer=$3 pdf=$4
  t=$work/out/$producer.$page
  truth=$work/pages/$page.txt
  pdftotext -enc UTF-8 "$pdf" "$t.pt.txt"
  mutool draw -q -F txt -o "$t.mu.txt" "$pdf" 2>/dev/null
  node "$here/pdfjs/extract_text.mjs" "$pdf" > "$t.js.txt"
  r_pt=$("$here/recall.py" "$lang" "$truth" "$t.pt.txt")
  r_js=$("$here/recall.py" "$lang" "$truth" "$t.js.txt")
  s_pt=$("$here/cjk_spaces.py" "$t.pt.txt" | cut -d' ' -f3)
  s_mu=$("$here/cjk_spaces.py" "$t.mu.txt" | cut -d' ' -f3)
  s_js=$("$here/cjk_spaces.py" "$t.js.txt" | cut -d' ' -f3)
  o_pt=$("$here/reading_order.py" "$truth" "$t.pt.txt")
  o_js=$("$here/reading_order.py" "$truth" "$t.js.txt")
  printf '%-8s %-9s %7s %7s %6s %6s %6s %7s %7s\n' "$page" "$producer" "$r_pt" "$r_js" \
    "$s_pt" "$s_mu" "$s_js" "$o_pt" "$o_js" | tee -a "$rows"
}

printf '%-8s %-9s %7s %7s %6s %6s %6s %7s %7s\n' page pdf rec_pt rec_js sp_pt sp_mu sp_js \
  ord_pt ord_js
for page in $pages; do
  lang=$(lang_of "$page")
  image=$work/pages/$page.tif
  "$cli" convert "$image" "$work/pixdoc" --two-layer --ocr-lang "$(code_of "$lang")" -q \
    --log-dir "$work/logs" >/dev/null
  measure "$page" "$lang" pixdoc "$work/pixdoc/$page.pdf"
  tesseract "$image" "$work/out/h.$page" -l "$lang" pdf >/dev/null 2>&1
  measure "$page" "$lang" tess-h "$work/out/h.$page.pdf"
  tesseract "$image" "$work/out/v.$page" -l "${lang}_vert" --psm 5 pdf >/dev/null 2>&1
  measure "$page" "$lang" tess-v "$work/out/v.$page.pdf"
  if command -v ocrmypdf >/dev/null; then
    img2pdf "$image" -o "$work/out/in.$page.pdf" 2>/dev/null
    ocrmypdf -q -l "$lang" --output-type pdf "$work/out/in.$page.pdf" \
      "$work/out/o.$page.pdf" >/dev/null 2>&1 &&
      measure "$page" "$lang" ocrmypdf "$work/out/o.$page.pdf"
  fi
done

echo
echo "medians"
python3 - "$rows" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1], encoding="utf-8"):
    f = line.split()
    rows.setdefault(f[1], []).append([float(x) for x in f[2:]])
for producer, values in rows.items():
    medians = [statistics.median(col) for col in zip(*values)]
    print(f"{'':8} {producer:9} " + " ".join(f"{m:7.1f}" for m in medians))
PY
