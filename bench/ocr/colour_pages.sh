#!/bin/sh
# The text layer of two-layer PDFs made from the grey and colour pages of
# tests/data/real_scans, and from two of them a palette PNG, a palette
# TIFF, a CMYK JPEG (w91frag) and a grey PNG without a resolution (lucasta;
# ImageMagick's convert): per page, what pdftotext (poppler) and `mutool draw -F txt`
# (mupdf) give back against the words of `tesseract page out` on the same
# file, Tesseract's own reading.
#   bench/ocr/colour_pages.sh [build folder]
# Columns: rec_pt, rec_mu: recall of Tesseract's words in the extracted
# text; t128: recall of the same words in Tesseract's reading of the page
# thresholded at 128 (what recognising a black-and-white copy at a fixed
# threshold gives); at96: recall in Tesseract's reading told 96 dpi (what
# recognising a page without a resolution at the resolution it is sized
# with gives); words: Tesseract's words. Every process that recognises runs
# with OMP_THREAD_LIMIT=1; pixdoc runs with a private QHSOFT_HOME and log
# folder. To compare two builds, run the script once with each.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
corpus=$here/../../tests/data/real_scans
for tool in tesseract pdftotext mutool python3 convert; do
  command -v $tool >/dev/null || { echo "missing $tool (scripts/setup-deps)"; exit 1; }
done
cli=$build/bin/pixdoc-cli
[ -x "$cli" ] || { echo "build pixdoc-cli first ($cli)"; exit 1; }

export OMP_THREAD_LIMIT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QHSOFT_HOME="$work/qhsoft"
mkdir -p "$work/logs" "$work/pages"

columns=$corpus/w91frag.jpg
convert "$columns" -colors 256 "PNG8:$work/pages/w91frag-palette.png"
convert "$columns" -colors 256 -type Palette "TIFF:$work/pages/w91frag-palette.tif"
convert "$columns" -colorspace CMYK -quality 95 "JPEG:$work/pages/w91frag-cmyk.jpg"
convert "$corpus/lucasta.047.jpg" -units Undefined -density 1 "PNG:$work/pages/lucasta-nodpi.png"

printf '%-24s %7s %7s %7s %7s %6s\n' page rec_pt rec_mu t128 at96 words
for image in "$corpus/lucasta.047.jpg" "$corpus/w91frag.jpg" "$corpus/lighttext.jpg" \
  "$corpus/contrast-orig-60.jpg" "$corpus/zanotti-78.jpg" "$corpus/colorpage.030.jpg" \
  "$work"/pages/*; do
  name=$(basename "$image")
  stem=${name%.*}
  page=$name
  tesseract "$image" "$work/$page.tess" >/dev/null 2>&1
  tesseract "$image" "$work/$page.at96" --dpi 96 >/dev/null 2>&1
  convert "$image" -colorspace Gray -threshold 50% "PNG:$work/$page.t128.png"
  tesseract "$work/$page.t128.png" "$work/$page.t128" >/dev/null 2>&1
  rm -rf "$work/out"
  mkdir -p "$work/out"
  "$cli" convert "$image" "$work/out" --two-layer --ocr-lang 2 -q --log-dir "$work/logs" \
    >/dev/null || true
  pdf=$work/out/$stem.pdf
  [ -f "$pdf" ] || { echo "$page: no PDF"; continue; }
  pdftotext -enc UTF-8 "$pdf" "$work/$page.pt.txt"
  mutool draw -q -F txt -o "$work/$page.mu.txt" "$pdf" 2>/dev/null
  pt=$("$here/scan_words.py" "$work/$page.tess.txt" "$work/$page.pt.txt")
  mu=$("$here/scan_words.py" "$work/$page.tess.txt" "$work/$page.mu.txt")
  t128=$("$here/scan_words.py" "$work/$page.tess.txt" "$work/$page.t128.txt")
  at96=$("$here/scan_words.py" "$work/$page.tess.txt" "$work/$page.at96.txt")
  printf '%-24s %6s%% %6s%% %6s%% %6s%% %6s\n' "$page" "${pt%% *}" "${mu%% *}" "${t128%% *}" \
    "${at96%% *}" "${pt##* }"
done
