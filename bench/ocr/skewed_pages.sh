#!/bin/sh
# The text layer of two-layer PDFs made from real pages turned a few degrees,
# as pages come off a feeder crooked, without --deskew: per page and angle,
# what pdftotext (poppler) and `mutool draw -F txt` (mupdf) give back.
#   bench/ocr/skewed_pages.sh [build folder] [angle ...]
# The pages (tests/data/real_scans: feyn, 8087_054.3B, phototest) are turned
# by ImageMagick's convert (-rotate, positive is clockwise), thresholded back
# to black and white and stored as G4 TIFF. Reference: the words of
# `tesseract page.tif out` on the straight page. Columns: tess: recall of
# those words in Tesseract's own reading of the turned page; pt, mu: in the
# extracted text of pixdoc's PDF of the turned page; pt/tess, mu/tess:
# recall of the words of Tesseract's reading of the turned page in the
# extracted text; words: the straight page's words. Angle 0 is the page
# as it is. Every process that recognises runs with OMP_THREAD_LIMIT=1;
# pixdoc runs with a private QHSOFT_HOME and log folder. KEEP=folder keeps
# the texts and PDFs there.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
[ $# -ge 1 ] && shift
[ $# -ge 1 ] || set -- 0 1 2 3 4 5 -1 -2 -3 -4 -5
corpus=$here/../../tests/data/real_scans
for tool in tesseract pdftotext mutool python3 convert; do
  command -v $tool >/dev/null || { echo "missing $tool (scripts/setup-deps)"; exit 1; }
done
cli=$build/bin/pixdoc-cli
[ -x "$cli" ] || { echo "build pixdoc-cli first ($cli)"; exit 1; }

export OMP_THREAD_LIMIT=1
if [ -n "${KEEP:-}" ]; then
  work=$KEEP
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
export QHSOFT_HOME="$work/qhsoft"
mkdir -p "$work/logs"

printf '%-12s %6s %6s %6s %6s %8s %8s %6s\n' page angle tess pt mu pt/tess mu/tess words
for page in feyn 8087_054.3B phototest; do
  source=$corpus/$page.tif
  tesseract "$source" "$work/$page.straight" >/dev/null 2>&1
  for angle in "$@"; do
    name=$page.$angle
    image=$work/$name.tif
    if [ "$angle" = 0 ]; then
      cp "$source" "$image"
    else
      convert "$source" -background white -rotate "$angle" +repage -threshold 50% \
        -type bilevel -compress Group4 "$image"
    fi
    tesseract "$image" "$work/$name.tess" >/dev/null 2>&1
    rm -rf "$work/out"
    mkdir -p "$work/out"
    "$cli" convert "$image" "$work/out" --two-layer --ocr-lang 2 -q --log-dir "$work/logs" \
      >/dev/null || true
    pdf=$work/out/$name.pdf
    [ -f "$pdf" ] || { echo "$name: no PDF"; continue; }
    [ -n "${KEEP:-}" ] && cp "$pdf" "$work/"
    pdftotext -enc UTF-8 "$pdf" "$work/$name.pt.txt"
    mutool draw -q -F txt -o "$work/$name.mu.txt" "$pdf" 2>/dev/null
    tess=$("$here/scan_words.py" "$work/$page.straight.txt" "$work/$name.tess.txt")
    pt=$("$here/scan_words.py" "$work/$page.straight.txt" "$work/$name.pt.txt")
    mu=$("$here/scan_words.py" "$work/$page.straight.txt" "$work/$name.mu.txt")
    ptt=$("$here/scan_words.py" "$work/$name.tess.txt" "$work/$name.pt.txt")
    mut=$("$here/scan_words.py" "$work/$name.tess.txt" "$work/$name.mu.txt")
    printf '%-12s %6s %6s %6s %6s %8s %8s %6s\n' "$page" "$angle" "${tess%% *}" "${pt%% *}" \
      "${mu%% *}" "${ptt%% *}" "${mut%% *}" "${pt##* }"
  done
done
