#!/bin/sh
# Whole-process timing of one A4 page at 300 dpi through pixdoc's conversion
# beside the peer tools doing the same encoding, in the same run (hyperfine),
# and the peak memory of the colour page. Prints medians and ratios.
#   bench/convert/run_bench.sh [build folder]   (default: build)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
one=$build/bin/convert_one
[ -x "$one" ] || { echo "build convert_one first ($one)"; exit 1; }
for tool in hyperfine convert opj_compress djpeg cjpeg tiffcp python3; do
  command -v $tool >/dev/null || { echo "missing tool: $tool"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QHSOFT_HOME="$work/qhsoft"
cd "$work"

# The pages: a colour picture with detail everywhere (raw PPM), the same as a
# JPEG, and a bilevel G4 page.
convert -size 2480x3508 plasma:fractal -blur 0x1 -depth 8 -density 300 -units PixelsPerInch colour.ppm
convert colour.ppm -density 300 -units PixelsPerInch -quality 92 colour.jpg
# The G4 page is a dense page of prose, like the scans the TIFF route sees
# most: 60 lines of 10 pt serif text at 300 dpi.
i=0
while [ $i -lt 60 ]; do
  echo "Line $i of the harbour ledger: 1,204 crates of rye, 37 barrels of oil, paid in full."
  i=$((i + 1))
done > prose.txt
convert -size 2480x3508 xc:white -density 300 -font DejaVu-Serif -pointsize 10 \
        -annotate +300+300 "$(cat prose.txt)" -threshold 50% -type Bilevel \
        -units PixelsPerInch -compress group4 bw.tif

hyperfine -N --warmup 2 --runs 10 --export-json jp2.json \
  "$one colour.ppm a.pdf jp2 g4 15" \
  "opj_compress -i colour.ppm -o peer.jp2 -r 66.67 -threads 2" >/dev/null
hyperfine --warmup 5 --runs 40 --export-json jpeg.json \
  "$one colour.jpg b.pdf jpeg g4 15 80" \
  "djpeg colour.jpg | cjpeg -quality 80 > peer.jpg" >/dev/null
hyperfine -N --warmup 3 --runs 30 --export-json g4.json \
  "$one bw.tif c.pdf jp2 g4" \
  "tiffcp -c g4 bw.tif peer.tif" >/dev/null

peak=$( { /usr/bin/time -f %M "$one" colour.ppm m.pdf jp2 g4 15 >/dev/null; } 2>&1 | tail -1)

python3 - "$peak" <<'PY'
import json, sys
def medians(name):
    r = json.load(open(name))["results"]
    return r[0]["median"], r[1]["median"]
rows = [("colour A4 -> JPEG 2000 rate 0.015", "opj_compress -r 66.67 -threads 2", "jp2.json", 1.15),
        ("colour JPEG -> JPEG q80", "djpeg | cjpeg -quality 80", "jpeg.json", 1.2),
        ("G4 TIFF -> G4 page", "tiffcp -c g4", "g4.json", 1.5)]
for what, peer, name, limit in rows:
    ours, theirs = medians(name)
    print(f"{what:36s} pixdoc {ours*1000:8.1f} ms | {peer:34s} {theirs*1000:8.1f} ms | ratio {ours/theirs:5.2f} (limit {limit})")
print(f"peak memory, colour A4 -> JPEG 2000: {int(sys.argv[1])/1024:.0f} MB (limit 250 MB)")
PY
