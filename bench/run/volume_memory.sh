#!/bin/sh
# Peak memory of one long volume: a multi-page Group 4 TIFF of real 300 dpi
# scans (the bilevel pages of tests/data/real_scans, repeated) of 10, 100
# and 1000 pages (BENCH_MEMORY_PAGES), converted without OCR at -j 1 (one
# process makes every page in place) and -j 2 (pages made by the workers,
# put together by the image's job). Printed: the peak resident set of the
# largest process of the run's tree (GNU time; the run, a worker, the
# encoder), its median over BENCH_RUNS runs, and the ratio of the longest
# volume's peak to the shortest's. The bound asked of a long volume: within
# 1.2 x of the short one's.
# Usage: bench/run/volume_memory.sh [BUILD_DIR]   (default: build)
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build}
. bench/run/common.sh
need_tools tiffcp python3
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (scripts/setup-deps)" >&2; exit 1; }

work=$(mktemp -d /tmp/pixdoc-bench-volume-memory.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QHSOFT_HOME="$work/home"
export XDG_STATE_HOME="$work/state"
export PIXDOC_PDF_DETERMINISTIC=1
runs=${BENCH_RUNS:-3}
sizes=${BENCH_MEMORY_PAGES:-10 100 1000}


peak() {  # FOLDER JOBS: the median peak in KB over $runs runs
  r=0
  : >"$work/peaks"
  while [ $r -lt "$runs" ]; do
    rm -rf "$work/out"
    /usr/bin/time -f "%M" -o "$work/time" "$cli" convert "$1" "$work/out" -j "$2" --quiet \
      --log-dir "$work/logs" >/dev/null 2>&1 || true
    tail -1 "$work/time" >>"$work/peaks"
    r=$((r + 1))
  done
  python3 -c "import statistics,sys; print(int(statistics.median(int(l) for l in open(sys.argv[1]))))" "$work/peaks"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for n in $sizes; do
  mkdir -p "$work/in$n"
  volume "$n" "$work/in$n/volume.tif"
done
for jobs in 1 2; do
  first=""
  line="-j $jobs, without OCR, peak of the largest process (median of $runs):"
  for n in $sizes; do
    kb=$(peak "$work/in$n" "$jobs")
    [ -n "$first" ] || first=$kb
    line="$line $n pages $kb KB;"
    last=$kb
  done
  echo "$line ratio longest/shortest $(python3 -c "print(round($last / $first, 2))")"
done
