#!/bin/sh
# The colour route with OpenJPEG (pixdoc's JPEG 2000 writer) against the same
# route with Grok as the writer, beside opj_compress and grk_compress: medians
# of wall and CPU time (user + system) with 1 and 2 codec threads, the whole
# route (convert_one) and the encoder alone (encode_jpeg2000), coded size,
# PSNR of the decoded page against the source, whether poppler and mupdf
# decode the PDF pixdoc made to the same pixels as OpenJPEG, peak memory, and
# the size Grok needs to reach OpenJPEG's PSNR. The Grok tools are built when
# libgrokj2k1-dev is installed; grk_compress comes with grokj2k-tools.
#   bench/convert/jpeg2000_bench.sh [build folder] [runs (default 5)]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(cd "${1:-$root/build}" && pwd)/bin
runs=${2:-5}
for tool in convert_one convert_one_grok encode_jpeg2000 encode_jpeg2000_grok; do
  [ -x "$bin/$tool" ] || { echo "build $tool first ($bin/$tool; the Grok tools need libgrokj2k1-dev)"; exit 1; }
done
for tool in convert compare opj_compress opj_decompress grk_compress pdfimages mutool python3; do
  command -v $tool >/dev/null || { echo "missing tool: $tool"; exit 1; }
done
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QHSOFT_HOME="$work/qhsoft"
cd "$work"

# The pages: a picture with detail everywhere at A4 300 dpi, a printed page
# (text on a tinted ground with a picture) at A4 300 dpi, and an A3 page at
# 400 dpi, the largest page the writer still encodes in one piece.
convert -size 2480x3508 plasma:fractal -blur 0x1 -depth 8 picture_a4.ppm
i=0
while [ $i -lt 80 ]; do
  echo "Line $i of the harbour ledger: 1,204 crates of rye, 37 barrels of oil, paid in full."
  i=$((i + 1))
done > prose.txt
convert -size 1400x900 plasma:fractal -blur 0x2 inset.ppm
convert -size 2480x3508 gradient:'#f6f1e4-#e4ecf4' -font DejaVu-Serif -pointsize 11 \
        -fill '#1b2a4a' -annotate +220+260 "$(cat prose.txt)" inset.ppm -geometry +540+2300 -composite \
        -depth 8 printed_a4.ppm
convert -size 4677x6614 plasma:fractal -blur 0x1 -depth 8 picture_a3.ppm
dpi_of() { case $1 in *_a3) echo 400 ;; *) echo 300 ;; esac; }

# psnr SOURCE DECODED: PSNR in dB over all channels ("inf" when identical).
psnr() { compare -metric PSNR "$1" "$2" null: 2>&1 || true; }
# differ A B: how many pixels differ.
differ() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

# One line per run: "page encoder threads wall cpu peak_kB".
: > times.txt
for page in picture_a4 printed_a4 picture_a3; do
  dpi=$(dpi_of $page)
  convert $page.ppm -density "$dpi" -units PixelsPerInch $page.tif
  for threads in 1 2; do
    i=0
    while [ $i -lt "$runs" ]; do
      for enc in openjpeg grok; do
        [ $enc = openjpeg ] && tool=convert_one || tool=convert_one_grok
        /usr/bin/time -o t.txt -f "%e %U %S %M" "$bin/$tool" $page.tif $page.$enc.pdf jp2 g4 15 80 "$threads" >/dev/null
        # shellcheck disable=SC2046 # the fields of the line, split on purpose
        set -- $(tail -n 1 t.txt)
        echo "$page route:$enc $threads $1 $(python3 -c "print($2 + $3)") $4" >> times.txt
      done
      for enc in opj_compress grk_compress; do
        if [ $enc = opj_compress ]; then
          /usr/bin/time -o t.txt -f "%e %U %S %M" opj_compress -i $page.ppm -o $page.$enc.jp2 -I -r 66.67 -threads "$threads" >/dev/null
        else
          /usr/bin/time -o t.txt -f "%e %U %S %M" grk_compress -i $page.ppm -o $page.$enc.jp2 -I -r 66.67 -H "$threads" >/dev/null
        fi
        # shellcheck disable=SC2046 # the fields of the line, split on purpose
        set -- $(tail -n 1 t.txt)
        echo "$page $enc $threads $1 $(python3 -c "print($2 + $3)") $4" >> times.txt
      done
      i=$((i + 1))
    done
    for enc in openjpeg grok; do
      [ $enc = openjpeg ] && tool=encode_jpeg2000 || tool=encode_jpeg2000_grok
      # shellcheck disable=SC2046 # the fields of the line, split on purpose
      set -- $("$bin/$tool" $page.ppm enc.jp2 0.015 "$threads" "$runs")
      echo "$page encoder:$enc $threads $(python3 -c "print($2 / 1000, $4 / 1000)") 0" >> times.txt
    done
  done
done

# Sizes and PSNR: the JPEG 2000 stream inside each PDF decoded by OpenJPEG,
# and the pixels poppler (pdfimages) and mupdf (drawing the page at its own
# resolution) decode from the same PDF, counted where they differ from
# OpenJPEG's.
: > quality.txt
: > equal.txt
for page in picture_a4 printed_a4 picture_a3; do
  dpi=$(dpi_of $page)
  for enc in openjpeg grok; do
    rm -f img-*
    pdfimages -jp2 $page.$enc.pdf img
    opj_decompress -i img-000.jp2 -o opj.ppm >/dev/null
    pdfimages -tiff $page.$enc.pdf poppler
    mutool draw -q -r "$dpi" -o mupdf.ppm $page.$enc.pdf
    echo "$page route:$enc $(stat -c %s img-000.jp2) $(psnr $page.ppm opj.ppm) $(differ opj.ppm poppler-000.tif) $(differ opj.ppm mupdf.ppm)" >> quality.txt
  done
  for enc in opj_compress grk_compress; do
    opj_decompress -i $page.$enc.jp2 -o opj.ppm >/dev/null
    echo "$page $enc $(stat -c %s $page.$enc.jp2) $(psnr $page.ppm opj.ppm) - -" >> quality.txt
  done
  # Grok at lower ratios until it reaches OpenJPEG's PSNR at the default rate.
  opj_decompress -i $page.opj_compress.jp2 -o opj.ppm >/dev/null
  target=$(psnr $page.ppm opj.ppm)
  for ratio in 64 62 60 58 56 54 52 50; do
    grk_compress -i $page.ppm -o equal.jp2 -I -r $ratio -H 2 >/dev/null
    opj_decompress -i equal.jp2 -o equal.ppm >/dev/null
    got=$(psnr $page.ppm equal.ppm)
    if python3 -c "import sys; sys.exit(0 if float('$got') >= float('$target') else 1)"; then
      echo "$page grk_compress at OpenJPEG's PSNR: ratio $ratio, $(stat -c %s equal.jp2) bytes ($got dB), OpenJPEG $(stat -c %s $page.opj_compress.jp2) bytes ($target dB)" >> equal.txt
      break
    fi
  done
done

python3 - times.txt quality.txt <<'PY'
import statistics, sys
from collections import OrderedDict
runs = OrderedDict()
for line in open(sys.argv[1]):
    page, what, threads, wall, cpu, peak = line.split()
    runs.setdefault((page, what, threads), []).append((float(wall), float(cpu), int(peak)))
quality = {}
for line in open(sys.argv[2]):
    page, what, *rest = line.split()
    quality[(page, what)] = rest
print("times are medians; PSNR in dB of OpenJPEG's decoding against the source; poppler and mupdf:")
print("pixels that differ from OpenJPEG's decoding; peak MB is the largest resident set of the runs")
print(f"{'page':11s} {'what':22s} {'thr':>3s} {'wall ms':>8s} {'cpu ms':>8s} {'peak MB':>8s} {'bytes':>8s} "
      f"{'PSNR':>7s} {'poppler':>7s} {'mupdf':>7s}")
median = {}
for (page, what, threads), r in runs.items():
    wall = statistics.median(x[0] for x in r) * 1000
    cpu = statistics.median(x[1] for x in r) * 1000
    peak = max(x[2] for x in r) / 1024
    median[(page, what, threads)] = (wall, cpu)
    q = quality.get((page, what), ["-"] * 4) if threads == "2" else ["-"] * 4
    print(f"{page:11s} {what:22s} {threads:>3s} {wall:8.0f} {cpu:8.0f} {peak:8.0f} {q[0]:>8s} "
          f"{q[1]:>7s} {q[2]:>7s} {q[3]:>7s}")
print()
print("OpenJPEG / Grok (> 1: Grok faster)")
for (page, what, threads), (wall, cpu) in median.items():
    if not what.endswith(":openjpeg"):
        continue
    other = median[(page, what.replace("openjpeg", "grok"), threads)]
    print(f"{page:11s} {what.split(':')[0]:8s} threads {threads}: wall {wall / other[0]:5.2f}  cpu {cpu / other[1]:5.2f}")
PY
echo
cat equal.txt
