#!/bin/sh
# The text layer of two-layer PDFs made from real scans (the pages of
# tests/data/real_scans/text): per page, what pdftotext (poppler) and
# `mutool draw -F txt` (mupdf) give back against the words of
# `tesseract page.tif out` on the same image, Tesseract's own reading.
#   bench/ocr/real_scans.sh [build folder] [pages folder]
# Columns: rec_pt, rec_mu: recall of Tesseract's words in the extracted
# text; glued_pt, glued_mu: extracted words that are two consecutive words
# of Tesseract's text written together; words: Tesseract's words
# (scan_words.py). The pages are read as English (--ocr-lang 2, tesseract's
# default language). Every process that recognises runs with
# OMP_THREAD_LIMIT=1; pixdoc runs with a private QHSOFT_HOME and log folder.
# To compare two builds, run the script once with each build folder.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
pages=$(cd "${2:-$here/../../tests/data/real_scans/text}" && pwd)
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
for image in "$pages"/*.tif; do
  page=$(basename "$image" .tif)
  tesseract "$image" "$work/$page.tess" >/dev/null 2>&1
  "$cli" convert "$image" "$work/out" --two-layer --ocr-lang 2 -q --log-dir "$work/logs" \
    >/dev/null || true
  pdf=$work/out/$page.pdf
  [ -f "$pdf" ] || { echo "$page: no PDF"; continue; }
  pdftotext -enc UTF-8 "$pdf" "$work/$page.pt.txt"
  mutool draw -q -F txt -o "$work/$page.mu.txt" "$pdf" 2>/dev/null
  # Split on purpose: the three figures become the positional parameters.
  # shellcheck disable=SC2046
  set -- $("$here/scan_words.py" "$work/$page.tess.txt" "$work/$page.pt.txt") \
    $("$here/scan_words.py" "$work/$page.tess.txt" "$work/$page.mu.txt")
  printf '%-16s %6s%% %8s %6s%% %8s %6s\n' "$page" "$1" "$2" "$4" "$5" "$3"
done
