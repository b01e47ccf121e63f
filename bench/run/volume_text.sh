#!/bin/sh
# Volumes with text files or deskew on both cores: their pages are made by
# every worker, each page keeping its words (and its deskew angle) with it.
#  1. A folder of BENCH_PAGES (default 12) real 300 dpi page images (the
#     bilevel pages of tests/data/real_scans as single-page Group 4 TIFFs,
#     repeated) made into one PDF (--pdf-per-folder), two-layer in English
#     with --text-outputs alto: -j 1, -j 1 held to one core (taskset) and
#     -j 2 (hyperfine medians of BENCH_RUNS runs, default 3, and the ratios).
#  2. The same pages as one multi-page Group 4 TIFF, likewise.
#  3. That TIFF with --deskew, without a text layer: -j 1 against -j 2.
# The PDFs and ALTO files of -j 1 and -j 2 are compared byte for byte
# (deterministic mode).
# Usage: bench/run/volume_text.sh [BUILD_DIR]   (default: build)
# BENCH_CLI: another pixdoc-cli to time (say, one built before a change).
# BENCH_PARTS: the parts to run, of "folder tiff deskew" (default all).
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build}
. bench/run/common.sh
cli=${BENCH_CLI:-$cli}
need_tools hyperfine taskset tiffcp tiffsplit python3

work=$(mktemp -d /tmp/pixdoc-bench-volume-text.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QHSOFT_HOME="$work/home"
export XDG_STATE_HOME="$work/state"
export PIXDOC_PDF_DETERMINISTIC=1
export OMP_THREAD_LIMIT=1
runs=${BENCH_RUNS:-3}
pages=${BENCH_PAGES:-12}
parts=${BENCH_PARTS:-folder tiff deskew}

mkdir -p "$work/folder/volume" "$work/tiff"
volume "$pages" "$work/tiff/volume.tif"
tiffsplit "$work/tiff/volume.tif" "$work/split-" >/dev/null
i=0
for page in "$work"/split-*.tif; do
  mv "$page" "$work/folder/volume/$(printf 'p%04d.tif' $i)"
  i=$((i + 1))
done
echo "== $pages pages of real scans ($(stat -c %s "$work/tiff/volume.tif") bytes as one TIFF), with $cli"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# time NAME INPUT OPTIONS...: -j 1, -j 1 on one core and -j 2 into $work/NAME-{1,0,2}.
time_three() {
  name=$1 input=$2
  shift 2
  hyperfine --runs "$runs" --export-json "$work/$name.json" \
    -n "pixdoc -j 1" "rm -rf $work/$name-1 && $cli convert $input $work/$name-1 $* -j 1 --quiet --log-dir $work/logs" \
    -n "pixdoc -j 1 on one core" "rm -rf $work/$name-0 && taskset -c 0 $cli convert $input $work/$name-0 $* -j 1 --quiet --log-dir $work/logs" \
    -n "pixdoc -j 2" "rm -rf $work/$name-2 && $cli convert $input $work/$name-2 $* -j 2 --quiet --log-dir $work/logs" \
    >/dev/null
  python3 - "$work/$name.json" <<'EOF'
import json, statistics, sys
r = {x["command"]: statistics.median(x["times"]) for x in json.load(open(sys.argv[1]))["results"]}
for name, t in r.items():
    print(f"  {name:27s} median {t:8.2f} s")
print(f"  -j 2 speed-up over -j 1:             {r['pixdoc -j 1'] / r['pixdoc -j 2']:.2f} x")
print(f"  -j 2 speed-up over -j 1 on one core: {r['pixdoc -j 1 on one core'] / r['pixdoc -j 2']:.2f} x")
EOF
  for file in "$work/$name-1"/*; do
    if cmp -s "$file" "$work/$name-2/$(basename "$file")"; then
      echo "  $(basename "$file") of -j 1 and -j 2: identical"
    else
      echo "  $(basename "$file") of -j 1 and -j 2: DIFFERENT"
    fi
  done
}

for part in $parts; do
  case $part in
    folder)
      echo "-- one PDF of the folder, --two-layer --ocr-lang 2 --text-outputs alto"
      time_three folder "$work/folder" --pdf-per-folder --two-layer --ocr-lang 2 --text-outputs alto ;;
    tiff)
      echo "-- one multi-page TIFF, --two-layer --ocr-lang 2 --text-outputs alto"
      time_three tiff "$work/tiff" --two-layer --ocr-lang 2 --text-outputs alto ;;
    deskew)
      echo "-- one multi-page TIFF, --deskew"
      time_three deskew "$work/tiff" --deskew ;;
    *) echo "unknown part $part" >&2; exit 1 ;;
  esac
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
