#!/bin/sh
# Quality of the text layer of two-layer PDFs: pixdoc's PDF and the PDF of
# `tesseract page.tif out -l LANG pdf` side by side, one row each per page.
#   bench/ocr/text_layer_quality.sh [build folder] [pages]
# Pages: en and zh, the shared A4 pages with their true text (made by the
# shared page script, $JBIG2_PAGES_SCRIPT, default ../shared/bench/
# jbig2-pages.sh beside the repository), and the A4 pages of make_pages.sh
# named by language (eng fra rus chi_sim chi_tra kor jpn). Default: all.
#
# pixdoc's PDF carries exactly the words of the recogniser's layout document:
# bin/qhocr reads the page first, and its document is given to pixdoc-cli as
# the side file of the image (same folder and base name, ".xml"). Tesseract's
# PDF is compared with the hOCR of the same tesseract run.
# Columns are described in README.md. Every process that recognises runs
# with OMP_THREAD_LIMIT=1; pixdoc runs with a private QHSOFT_HOME and log
# folder.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
pages=${2:-"en zh eng fra rus chi_sim chi_tra kor jpn"}
for tool in tesseract pdftotext mutool qpdf node npm python3 convert; do
  command -v $tool >/dev/null || { echo "missing $tool (scripts/setup-deps)"; exit 1; }
done
cli=$build/bin/pixdoc-cli
qhocr=$build/bin/qhocr
{ [ -x "$cli" ] && [ -x "$qhocr" ]; } || { echo "build pixdoc-cli and qhocr first ($build/bin)"; exit 1; }
[ -d "$here/pdfjs/node_modules/pdfjs-dist" ] ||
  (cd "$here/pdfjs" && npm ci --no-audit --no-fund >/dev/null 2>&1) ||
  { echo "npm ci in $here/pdfjs failed"; exit 1; }

export OMP_THREAD_LIMIT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QHSOFT_HOME="$work/qhsoft"
mkdir -p "$work/pages" "$work/logs" "$work/ocr" "$work/side" "$work/two" "$work/plain"
"$here/make_pages.sh" "$work/pages" a4
maker=${JBIG2_PAGES_SCRIPT:-$here/../../../shared/bench/jbig2-pages.sh}
case " $pages " in
  *" en "*|*" zh "*)
    [ -f "$maker" ] || { echo "page script not found: $maker (set JBIG2_PAGES_SCRIPT)"; exit 1; }
    sh "$maker" "$work/shared" >/dev/null 2>&1
    for p in en zh; do
      cp "$work/shared/pages/$p.tif" "$work/shared/pages/$p.txt" "$work/pages/"
    done ;;
esac

lang_of() { case $1 in en) echo eng ;; zh) echo chi_sim ;; *) echo "$1" ;; esac; }
. "$here/language_code.sh"
is_cjk() { case $1 in chi_sim|chi_tra|jpn) return 0 ;; *) return 1 ;; esac; }

# measure PAGE LANG PRODUCER PDF BOXES TEXT-BYTES: prints the row of one PDF.
measure() {
  page=$1 lang=$2 producer=$3 pdf=$4 boxes=$5 bytes=$6
  t=$work/$producer.$page
  pdftotext -enc UTF-8 "$pdf" "$t.pt.txt"
  pdftotext -bbox "$pdf" "$t.bbox.html"
  mutool draw -q -F txt -o "$t.mu.txt" "$pdf" 2>/dev/null
  mutool draw -q -F stext -o "$t.stext" "$pdf" 2>/dev/null
  node "$here/pdfjs/extract_text.mjs" "$pdf" > "$t.js.txt"
  truth=$work/pages/$page.txt
  r_pt=$("$here/recall.py" "$lang" "$truth" "$t.pt.txt")
  r_js=$("$here/recall.py" "$lang" "$truth" "$t.js.txt")
  if is_cjk "$lang"; then
    s_pt=$("$here/cjk_spaces.py" "$t.pt.txt" | cut -d' ' -f3)%
    s_mu=$("$here/cjk_spaces.py" "$t.mu.txt" | cut -d' ' -f3)%
    s_js=$("$here/cjk_spaces.py" "$t.js.txt" | cut -d' ' -f3)%
  else
    s_pt=- s_mu=- s_js=-
  fi
  # The figures become the positional parameters: split on purpose.
  # shellcheck disable=SC2046
  set -- $("$here/geometry.py" "$boxes" "$t.stext" 300) $("$here/geometry.py" "$boxes" "$t.bbox.html" 300)
  printf '%-7s %-9s %6s%% %6s%% %6s %6s %6s %6s %6s %9s %6s %6s %5s %8s\n' "$page" "$producer" \
    "$r_pt" "$r_js" "$s_pt" "$s_mu" "$s_js" "$1" "$2" "$3/$4" "$5" "$6" "$7" "$bytes"
}

printf '%-7s %-9s %7s %7s %6s %6s %6s %6s %6s %9s %6s %6s %5s %8s\n' page pdf rec_pt rec_js \
  sp_pt sp_mu sp_js ch_med ch_min words bb_med bb_min units text_B
for page in $pages; do
  lang=$(lang_of "$page")
  code=$(code_of "$lang")
  image=$work/pages/$page.tif

  # pixdoc: the recogniser's document first, then the PDF that carries it.
  rm -f "$work/ocr/"*
  "$qhocr" "$image" "$work/ocr/$page.txt" 0 0 "$work/ocr/qhocr_temp.tif" "$code" 0 \
    "第1次尝试--$page.tif" 1 >/dev/null 2>&1 || true
  status=$(head -c 2 "$work/ocr/qhocr_ocrflag.txt" 2>/dev/null || true)
  { [ "$status" = ok ] && [ -f "$work/ocr/$page.xml" ]; } ||
    { echo "$page: qhocr failed: $(cat "$work/ocr/qhocr_ocrflag.txt" 2>/dev/null)"; continue; }
  cp "$image" "$work/ocr/$page.xml" "$work/side/"
  "$cli" convert "$work/side/$page.tif" "$work/two" --two-layer --ocr-lang "$code" -q \
    --log-dir "$work/logs" >/dev/null
  "$cli" convert "$image" "$work/plain" -q --log-dir "$work/logs" >/dev/null
  two=$(stat -c %s "$work/two/$page.pdf")
  plain=$(stat -c %s "$work/plain/$page.pdf")
  measure "$page" "$lang" pixdoc "$work/two/$page.pdf" "$work/ocr/$page.xml" $((two - plain))

  # tesseract: its PDF and the hOCR of the same reading.
  tesseract "$image" "$work/tess.$page" -l "$lang" pdf hocr >/dev/null 2>&1
  pdf=$work/tess.$page.pdf
  other=$(( $(stat -c %s "$pdf") - $("$here/image_bytes.py" "$pdf") ))
  measure "$page" "$lang" tesseract "$pdf" "$work/tess.$page.hocr" "($other)"
done
