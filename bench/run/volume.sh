#!/bin/sh
# One volume of many pages, converted with both cores: a multi-page Group 4
# TIFF of real 300 dpi scans (the bilevel pages of tests/data/real_scans,
# repeated to BENCH_PAGES pages, default 12), two-layer.
#  1. pixdoc -j 1 against -j 2 (hyperfine medians, the ratio); -j 1 also
#     held to one core (taskset), since a -j 1 run's helper recognises a
#     page while the run encodes it and so uses a second core in part.
#  2. pixdoc --pdfa 2b -j 2 against OCRmyPDF --jobs 2 (its default output,
#     PDF/A-2b) and OCRmyPDF --output-type pdf on a PDF of the same pages
#     that img2pdf makes outside the timing; the ratios of the medians.
#  3. Peak memory (GNU time: the largest process of the tree, the run, a
#     worker or a helper) of -j 2 without OCR on a volume of BENCH_SHORT
#     pages (default 10) and of BENCH_LONG pages (default 1000).
#  4. A folder of BENCH_FOLDER page images (default 200, the same real
#     scans as single-page Group 4 TIFFs), two-layer: one PDF per folder at
#     -j 2 against -j 1, against one PDF per image (median time, bytes) and
#     against OCRmyPDF --jobs 2 on img2pdf's PDF of the folder; the peak
#     memory of the one-PDF run at -j 2. BENCH_FOLDER=0 leaves it out.
# The PDFs of -j 1 and -j 2 are compared byte for byte (deterministic mode).
# Usage: bench/run/volume.sh [BUILD_DIR]   (default: build)
# BENCH_RUNS: runs of each (default 3).
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build}
. bench/run/common.sh
need_tools hyperfine taskset tiffcp tiffsplit img2pdf ocrmypdf qpdf python3
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (scripts/setup-deps)" >&2; exit 1; }

work=$(mktemp -d /tmp/pixdoc-bench-volume.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QHSOFT_HOME="$work/home"
export XDG_STATE_HOME="$work/state"
export PIXDOC_PDF_DETERMINISTIC=1
export OMP_THREAD_LIMIT=1
runs=${BENCH_RUNS:-3}
pages=${BENCH_PAGES:-12}
short=${BENCH_SHORT:-10}
long=${BENCH_LONG:-1000}
folder=${BENCH_FOLDER:-200}


mkdir -p "$work/in" "$work/short" "$work/long" "$work/folder"
volume "$pages" "$work/in/volume.tif"
volume "$short" "$work/short/volume.tif"
volume "$long" "$work/long/volume.tif"
img2pdf "$work/in/volume.tif" -o "$work/volume.pdf"
echo "== $pages-page Group 4 TIFF of real scans ($(stat -c %s "$work/in/volume.tif") bytes), two-layer"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

hyperfine --runs "$runs" --export-json "$work/j.json" \
  -n "pixdoc -j 1" "rm -rf $work/o1 && $cli convert $work/in $work/o1 --two-layer --ocr-lang 2 -j 1 --quiet --log-dir $work/logs" \
  -n "pixdoc -j 1 on one core" "rm -rf $work/o0 && taskset -c 0 $cli convert $work/in $work/o0 --two-layer --ocr-lang 2 -j 1 --quiet --log-dir $work/logs" \
  -n "pixdoc -j 2" "rm -rf $work/o2 && $cli convert $work/in $work/o2 --two-layer --ocr-lang 2 -j 2 --quiet --log-dir $work/logs" \
  -n "pixdoc --pdfa 2b -j 2" "rm -rf $work/o3 && $cli convert $work/in $work/o3 --two-layer --ocr-lang 2 --pdfa 2b -j 2 --quiet --log-dir $work/logs" \
  -n "ocrmypdf --jobs 2" "ocrmypdf -q --jobs 2 -l eng --force-ocr $work/volume.pdf $work/ocrmypdf-a.pdf" \
  -n "ocrmypdf --jobs 2 --output-type pdf" "ocrmypdf -q --jobs 2 -l eng --force-ocr --output-type pdf $work/volume.pdf $work/ocrmypdf.pdf" \
  >/dev/null
python3 - "$work/j.json" <<'EOF'
import json, statistics, sys
r = {x["command"]: statistics.median(x["times"]) for x in json.load(open(sys.argv[1]))["results"]}
for name, t in r.items():
    print(f"{name:40s} median {t:8.2f} s")
print(f"-j 2 speed-up over -j 1:                         {r['pixdoc -j 1'] / r['pixdoc -j 2']:.2f} x")
print(f"-j 2 speed-up over -j 1 on one core:             {r['pixdoc -j 1 on one core'] / r['pixdoc -j 2']:.2f} x")
print(f"pixdoc --pdfa 2b -j 2 throughput / OCRmyPDF --jobs 2:  {r['ocrmypdf --jobs 2'] / r['pixdoc --pdfa 2b -j 2']:.2f} x")
print(f"pixdoc -j 2 throughput / OCRmyPDF --output-type pdf:  {r['ocrmypdf --jobs 2 --output-type pdf'] / r['pixdoc -j 2']:.2f} x")
EOF
if cmp -s "$work/o1/volume.pdf" "$work/o2/volume.pdf"; then
  echo "PDFs of -j 1 and -j 2: identical"
else
  echo "PDFs of -j 1 and -j 2: DIFFERENT"
fi
qpdf --check "$work/o2/volume.pdf" >/dev/null && echo "qpdf --check: clean"

peak() {  # folder [jobs]: peak resident kilobytes of the largest process
  rm -rf "$work/op"
  /usr/bin/time -f "%M" -o "$work/time" "$cli" convert "$1" "$work/op" -j "${2:-2}" --quiet \
    --log-dir "$work/logs" >/dev/null 2>&1 || true
  tail -1 "$work/time"
}
p1=$(peak "$work/short")
p2=$(peak "$work/long")
echo "peak memory of the largest process, -j 2, without OCR: $short pages $p1 KB, $long pages $p2 KB (ratio $(python3 -c "print(round($p2 / $p1, 2))"))"
q1=$(peak "$work/short" 1)
q2=$(peak "$work/long" 1)
echo "the same at -j 1 (one process, pages made in place): $short pages $q1 KB, $long pages $q2 KB (ratio $(python3 -c "print(round($q2 / $q1, 2))"))"

# The folder of single pages.
[ "$folder" -gt 0 ] || exit 0
tiffsplit "$work/long/volume.tif" "$work/split-" >/dev/null
i=0
for page in "$work"/split-*.tif; do
  [ $i -lt "$folder" ] || break
  mv "$page" "$work/folder/$(printf 'p%04d.tif' $i)"
  i=$((i + 1))
done
rm -f "$work"/split-*.tif
img2pdf "$work"/folder/*.tif -o "$work/folder.pdf"
echo "== a folder of $folder page images, two-layer, -j 2"
hyperfine --runs "$runs" --export-json "$work/f.json" \
  -n "pixdoc per image" "rm -rf $work/f1 && $cli convert $work/folder $work/f1 --two-layer --ocr-lang 2 -j 2 --quiet --log-dir $work/logs" \
  -n "pixdoc --pdf-per-folder -j 1" "rm -rf $work/f0 && $cli convert $work/folder $work/f0 --two-layer --ocr-lang 2 --pdf-per-folder -j 1 --quiet --log-dir $work/logs" \
  -n "pixdoc --pdf-per-folder" "rm -rf $work/f2 && /usr/bin/time -f %M -a -o $work/fpeak $cli convert $work/folder $work/f2 --two-layer --ocr-lang 2 --pdf-per-folder -j 2 --quiet --log-dir $work/logs" \
  -n "pixdoc --pdf-per-folder --pdfa 2b" "rm -rf $work/f3 && $cli convert $work/folder $work/f3 --two-layer --ocr-lang 2 --pdf-per-folder --pdfa 2b -j 2 --quiet --log-dir $work/logs" \
  -n "ocrmypdf --jobs 2" "ocrmypdf -q --jobs 2 -l eng --force-ocr $work/folder.pdf $work/ocrmypdf-fa.pdf" \
  -n "ocrmypdf --jobs 2 --output-type pdf" "ocrmypdf -q --jobs 2 -l eng --force-ocr --output-type pdf $work/folder.pdf $work/ocrmypdf-f.pdf" \
  >/dev/null
python3 - "$work/f.json" <<'EOF2'
import json, statistics, sys
r = {x["command"]: statistics.median(x["times"]) for x in json.load(open(sys.argv[1]))["results"]}
for name, t in r.items():
    print(f"{name:40s} median {t:8.2f} s")
print(f"per folder -j 2 speed-up over -j 1:               {r['pixdoc --pdf-per-folder -j 1'] / r['pixdoc --pdf-per-folder']:.2f} x")
print(f"per folder / per image time:                      {r['pixdoc --pdf-per-folder'] / r['pixdoc per image']:.2f}")
print(f"pixdoc --pdfa 2b throughput / OCRmyPDF --jobs 2:   {r['ocrmypdf --jobs 2'] / r['pixdoc --pdf-per-folder --pdfa 2b']:.2f} x")
print(f"pixdoc throughput / OCRmyPDF --output-type pdf:   {r['ocrmypdf --jobs 2 --output-type pdf'] / r['pixdoc --pdf-per-folder']:.2f} x")
EOF2
echo "peak memory of the largest process, one PDF of the folder, -j 2: $(sort -n "$work/fpeak" | tail -1) KB"
cmp -s "$work/f0/folder.pdf" "$work/f2/folder.pdf" && echo "PDFs of the folder at -j 1 and -j 2: identical"
echo "bytes: per image $(du -cb "$work"/f1/*.pdf | tail -1 | cut -f1), per folder $(stat -c %s "$work/f2/folder.pdf")"
qpdf --check "$work/f2/folder.pdf" >/dev/null && echo "qpdf --check (per folder): clean"
