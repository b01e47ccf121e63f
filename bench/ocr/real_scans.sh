#!/bin/sh
# The text layer of two-layer PDFs made from real scans (the pages with
# running text of tests/data/real_scans, or the *.tif of a folder given): per page, what pdftotext (poppler) and
# `mutool draw -F txt` (mupdf) give back against the words of
# `tesseract page.tif out` on the same image, Tesseract's own reading.
#   bench/ocr/real_scans.sh [build folder] [pages folder]
# Columns: rec_pt, rec_mu: recall of Tesseract's words in the extracted
# text; glued_pt, glued_mu: extracted words that are two consecutive words
# of Tesseract's text written together; words: Tesseract's words
# (scan_words.py). The pages are read as English (--ocr-lang 2, tesseract's
# default language). witten's tag says 1200 dpi for the print of a 300 dpi
# scan; told the tag, tesseract's layout analysis cuts its columns into
# fragments and misreads a third of the words, so its reference is read
# with --dpi 300. Every process that recognises runs with
# OMP_THREAD_LIMIT=1; pixdoc runs with a private QHSOFT_HOME and log folder.
# To compare two builds, run the script once with each build folder.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
corpus=$here/../../tests/data/real_scans
if [ $# -ge 2 ]; then
  set -- "$2"/*.tif
else
  set -- "$corpus/feyn.tif" "$corpus/8087_054.3B.tif" "$corpus/witten.tif" \
    "$corpus/table.27.tif" "$corpus/testfax4.tiff" "$corpus/eurotext.tif" "$corpus/phototest.tif"
fi
for tool in tesseract pdftotext mutool python3; do
  command -v $tool >/dev/null || { echo "missing $tool (scripts/setup-deps)"; exit 1; }
done
cli=$build/bin/pixdoc-cli
[ -x "$cli" ] || { echo "build pixdoc-cli first ($cli)"; exit 1; }

export OMP_THREAD_LIMIT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QHSOFT_HOME="$work/qhsoft"
mkdir -p "$work/logs" "$work/out"

printf '%-16s %7s %8s %7s %8s %6s\n' page rec_pt glued_pt rec_mu glued_mu words
for image in "$@"; do
  page=$(basename "${image%.tiff}" .tif)
  dpi=
  [ "$page" = witten ] && dpi=300
  tesseract "$image" "$work/$page.tess" ${dpi:+--dpi "$dpi"} >/dev/null 2>&1
  "$cli" convert "$image" "$work/out" --two-layer --ocr-lang 2 -q --log-dir "$work/logs" \
    >/dev/null || true
  pdf=$work/out/$page.pdf
  [ -f "$pdf" ] || { echo "$page: no PDF"; continue; }
  pdftotext -enc UTF-8 "$pdf" "$work/$page.pt.txt"
  mutool draw -q -F txt -o "$work/$page.mu.txt" "$pdf" 2>/dev/null
  pt=$("$here/scan_words.py" "$work/$page.tess.txt" "$work/$page.pt.txt")
  mu=$("$here/scan_words.py" "$work/$page.tess.txt" "$work/$page.mu.txt")
  # Each line is "recall glued words".
  printf '%-16s %6s%% %8s %6s%% %8s %6s\n' "$page" "${pt%% *}" "$(echo "$pt" | cut -d' ' -f2)" \
    "${mu%% *}" "$(echo "$mu" | cut -d' ' -f2)" "${pt##* }"
done
