#!/bin/sh
# The colour route with OpenJPEG against the same route with Grok as the
# JPEG 2000 encoder, beside opj_compress and grk_compress: medians of wall and
# CPU time (user + system) with 1 and 2 codec threads, coded size, PSNR of the
# decoded page against the source (OpenJPEG, poppler and mupdf decoding the
# PDF pixdoc made), and peak memory. Needs a second build configured with
# -DPIXDOC_JPEG2000_GROK=ON and libgrokj2k-dev / grokj2k-tools installed.
#   bench/convert/jpeg2000_bench.sh <OpenJPEG build> <Grok build> [runs (default 5)]
set -eu
[ $# -ge 2 ] || { echo "usage: $0 <OpenJPEG build> <Grok build> [runs]"; exit 1; }
opj_build=$(cd "$1" && pwd)
grk_build=$(cd "$2" && pwd)
runs=${3:-5}
for b in "$opj_build" "$grk_build"; do
  for tool in convert_one encode_jpeg2000; do
    [ -x "$b/bin/$tool" ] || { echo "build $tool first ($b/bin/$tool)"; exit 1; }
  done
done
for tool in convert compare opj_compress opj_decompress grk_compress pdfimages pdftoppm mutool python3; do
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
        -fill '#1b2a4a' -annotate +220+260 "@prose.txt" inset.ppm -geometry +540+2300 -composite \
        -depth 8 printed_a4.ppm
convert -size 4677x6614 plasma:fractal -blur 0x1 -depth 8 picture_a3.ppm
dpi_of() { case $1 in *_a3) echo 400 ;; *) echo 300 ;; esac; }

# psnr SOURCE DECODED: PSNR in dB over all channels ("inf" when identical).
psnr() { compare -metric PSNR "$1" "$2" null: 2>&1 || true; }

# One line per run: "page encoder threads wall cpu peak_kB".
: > times.txt
for page in picture_a4 printed_a4 picture_a3; do
  dpi=$(dpi_of $page)
  convert $page.ppm -density "$dpi" -units PixelsPerInch $page.tif
  for threads in 1 2; do
    i=0
    while [ $i -lt "$runs" ]; do
      for enc in openjpeg grok; do
        [ $enc = openjpeg ] && b=$opj_build || b=$grk_build
        /usr/bin/time -o t.txt -f "%e %U %S %M" "$b/bin/convert_one" $page.tif $page.$enc.pdf jp2 g4 15 80 "$threads" >/dev/null
        set -- $(tail -n 1 t.txt)
        echo "$page route:$enc $threads $1 $(python3 -c "print($2 + $3)") $4" >> times.txt
      done
      for enc in opj_compress grk_compress; do
        if [ $enc = opj_compress ]; then
          /usr/bin/time -o t.txt -f "%e %U %S %M" opj_compress -i $page.ppm -o $page.$enc.jp2 -I -r 66.67 -threads "$threads" >/dev/null
        else
          /usr/bin/time -o t.txt -f "%e %U %S %M" grk_compress -i $page.ppm -o $page.$enc.jp2 -I -r 66.67 -H "$threads" >/dev/null
        fi
        set -- $(tail -n 1 t.txt)
        echo "$page $enc $threads $1 $(python3 -c "print($2 + $3)") $4" >> times.txt
      done
      i=$((i + 1))
    done
    for enc in openjpeg grok; do
      [ $enc = openjpeg ] && b=$opj_build || b=$grk_build
      set -- $("$b/bin/encode_jpeg2000" $page.ppm enc.jp2 0.015 "$threads" "$runs")
      echo "$page encoder:$enc $threads $(python3 -c "print($2 / 1000, $4 / 1000)") 0" >> times.txt
    done
  done
done

# Sizes and PSNR: the JPEG 2000 stream inside each PDF, decoded by OpenJPEG,
# and the page drawn by poppler and by mupdf at the page's resolution.
: > quality.txt
for page in picture_a4 printed_a4 picture_a3; do
  dpi=$(dpi_of $page)
  for enc in openjpeg grok; do
    rm -f img-*
    pdfimages -jp2 $page.$enc.pdf img
    opj_decompress -i img-000.jp2 -o opj.ppm >/dev/null
    pdftoppm -r "$dpi" -ppm $page.$enc.pdf poppler
    mutool draw -q -r "$dpi" -o mupdf.ppm $page.$enc.pdf
    echo "$page route:$enc $(stat -c %s img-000.jp2) $(psnr $page.ppm opj.ppm) $(psnr $page.ppm poppler-1.ppm) $(psnr $page.ppm mupdf.ppm) $(psnr opj.ppm poppler-1.ppm) $(psnr opj.ppm mupdf.ppm)" >> quality.txt
  done
  for enc in opj_compress grk_compress; do
    opj_decompress -i $page.$enc.jp2 -o opj.ppm >/dev/null
    echo "$page $enc $(stat -c %s $page.$enc.jp2) $(psnr $page.ppm opj.ppm) - - - -" >> quality.txt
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
print("times are medians; PSNR in dB against the source; identical = decoders agree exactly")
print(f"{'page':11s} {'what':22s} {'thr':>3s} {'wall ms':>8s} {'cpu ms':>8s} {'peak MB':>8s} {'bytes':>8s} "
      f"{'opj dB':>7s} {'poppler':>7s} {'mupdf':>7s} {'opj=pop':>8s} {'opj=mu':>8s}")
median = {}
for (page, what, threads), r in runs.items():
    wall = statistics.median(x[0] for x in r) * 1000
    cpu = statistics.median(x[1] for x in r) * 1000
    peak = max(x[2] for x in r) / 1024
    median[(page, what, threads)] = (wall, cpu)
    q = quality.get((page, what), ["-"] * 6)
    q = [v if v != "inf" else "identical" for v in q]
    print(f"{page:11s} {what:22s} {threads:>3s} {wall:8.0f} {cpu:8.0f} {peak:8.0f} {q[0]:>8s} "
          f"{q[1]:>7s} {q[2]:>7s} {q[3]:>7s} {q[4]:>8s} {q[5]:>8s}")
print()
print("OpenJPEG / Grok (> 1: Grok faster)")
for (page, what, threads), (wall, cpu) in median.items():
    if not what.endswith(":openjpeg"):
        continue
    other = median[(page, what.replace("openjpeg", "grok"), threads)]
    print(f"{page:11s} {what.split(':')[0]:8s} threads {threads}: wall {wall / other[0]:5.2f}  cpu {cpu / other[1]:5.2f}")
PY
