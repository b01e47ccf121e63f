#!/bin/sh
# Whole-process comparison of pdflib.so (through the pdf_pages driver) with
# img2pdf (JPEG pages) and tiff2pdf (Group 4 pages): one PDF from 200 A4
# pages each, timed side by side with hyperfine in the same run. Prints the
# medians, our time / theirs and our size / theirs (below 1.0 = we win),
# and our peak memory for 200 and 2000 pages (it should stay flat).
#
#   bench/pdf/pdf_whole_process.sh [BUILD_DIR]     (default: build)
set -eu

build=${1:-build}
driver=$build/bench/pdf_pages
[ -x "$driver" ] || { echo "build the pdf_pages target first ($driver)"; exit 1; }
for tool in hyperfine img2pdf tiff2pdf tiffcp convert python3; do
  command -v $tool >/dev/null || { echo "missing tool: $tool"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pixdoc-pdf-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
pages=200

# A4 at 200 dpi in colour, 300 dpi in black and white, as scanners make them.
convert -size 1654x2339 plasma:fractal -blur 0x1 -quality 85 "$work/colour.jpg"
convert -size 2480x3508 xc:white -font DejaVu-Sans -pointsize 28 -fill black \
  $(i=0; while [ $i -lt 90 ]; do
      echo "-annotate +150+$((150 + i * 36)) Scanned_page_line_${i}_with_ordinary_words_and_numbers_0123456789"
      i=$((i + 1)); done) \
  -monochrome -density 300 -units PixelsPerInch -compress Group4 "$work/bw.tif"
mkdir "$work/jpeg" "$work/g4"
i=1
while [ $i -le $pages ]; do
  n=$(printf %04d $i)
  cp "$work/colour.jpg" "$work/jpeg/$n.jpg"
  cp "$work/bw.tif" "$work/g4/$n.tif"
  i=$((i + 1))
done
tiffcp "$work"/g4/*.tif "$work/all.tif"   # tiff2pdf takes one multi-page file

cd "$work"
jpegs=$(echo jpeg/*.jpg)
g4s=$(echo g4/*.tif)
# Outputs are removed before each run: overwriting a file makes ext4 flush
# it on close, which would time the disk instead of the programs.
hyperfine -N --warmup 2 --runs 15 --export-json jpeg.json \
  --prepare "rm -f ours-jpeg.pdf" --prepare "rm -f theirs-jpeg.pdf" \
  -n pixdoc "$OLDPWD/$driver ours-jpeg.pdf JPEG $jpegs" \
  -n img2pdf "img2pdf -o theirs-jpeg.pdf $jpegs" >/dev/null
hyperfine -N --warmup 2 --runs 15 --export-json g4.json \
  --prepare "rm -f ours-g4.pdf" --prepare "rm -f theirs-g4.pdf" \
  -n pixdoc "$OLDPWD/$driver ours-g4.pdf TIFF $g4s" \
  -n tiff2pdf "tiff2pdf -o theirs-g4.pdf all.tif" >/dev/null

# Peak memory: 200 pages and the same pages ten times over.
many=$(i=0; while [ $i -lt 10 ]; do echo g4/*.tif; i=$((i + 1)); done)
rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
rss200=$(rss "$OLDPWD/$driver" mem200.pdf TIFF g4/*.tif || echo "?")
rss2000=$(rss "$OLDPWD/$driver" mem2000.pdf TIFF $many || echo "?")

python3 - "$rss200" "$rss2000" <<'PY'
import json, os, sys
def medians(name):
    return {r["command"]: r["median"] for r in json.load(open(name))["results"]}
for label, file, peer, ours_pdf, peer_pdf in (
        ("200 A4 JPEG pages", "jpeg.json", "img2pdf", "ours-jpeg.pdf", "theirs-jpeg.pdf"),
        ("200 A4 G4 pages", "g4.json", "tiff2pdf", "ours-g4.pdf", "theirs-g4.pdf")):
    m = medians(file)
    a, b = os.path.getsize(ours_pdf), os.path.getsize(peer_pdf)
    print(f"{label}: pixdoc {m['pixdoc']*1000:.0f} ms, {peer} {m[peer]*1000:.0f} ms, "
          f"time ratio {m['pixdoc']/m[peer]:.2f}; size {a} vs {b} bytes, size ratio {a/b:.4f}")
print(f"peak memory (KiB): 200 pages {sys.argv[1]}, 2000 pages {sys.argv[2]}")
PY
