#!/bin/sh
# Folder-run throughput and memory of pixdoc-cli.
#  1. 200 A4 pages at 200 dpi, half Group 4 black-and-white, half colour JPEG:
#     pages per second (hyperfine median) and peak resident memory, beside
#     img2pdf run once per file on the same folder (a peer that only wraps the
#     files as they are, without re-encoding: a lower bound, not a rival).
#  2. Peak memory of runs over 200 and 2,000 small images: a run must not
#     keep per-image state, so both peaks should lie within 10 %.
# Usage: bench/run/folder_run.sh [BUILD_DIR]   (default: build)
# BENCH_RUNS: hyperfine runs of the A4 folder (default 2; one run takes minutes).
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build}
. bench/run/common.sh
need_tools convert hyperfine img2pdf /usr/bin/time

work=$(mktemp -d /tmp/pixdoc-bench-run.XXXXXX)
trap 'rm -rf "$work"' EXIT

. bench/run/pages.sh

peak_kb() {  # input output -> peak resident set in KiB
  rm -rf "$2"
  /usr/bin/time -f "%M" -o "$work/time.txt" "$cli" convert "$1" "$2" --quiet --log-dir "$work/logs" >/dev/null || true
  cat "$work/time.txt"
}

echo "== making 200 A4 pages (100 G4, 100 colour JPEG) at 200 dpi"
make_pages "$work/a4" 100 1654 2339

hyperfine --runs "${BENCH_RUNS:-2}" --export-json "$work/a4.json" \
  --prepare "rm -rf '$work/out' '$work/peer'" \
  -n pixdoc-cli "'$cli' convert '$work/a4' '$work/out' --quiet --log-dir '$work/logs'" \
  -n img2pdf-per-file "mkdir -p '$work/peer' && for f in '$work'/a4/*/*; do img2pdf \"\$f\" -o '$work/peer/'\"\$(basename \"\$f\")\".pdf; done"
median=$(python3 -c "import json;d=json.load(open('$work/a4.json'));print(d['results'][0]['median'])")
peer=$(python3 -c "import json;d=json.load(open('$work/a4.json'));print(d['results'][1]['median'])")
echo "pixdoc-cli: median $median s for 200 pages: $(python3 -c "print(f'{200/$median:.2f}')") pages/s"
echo "img2pdf per file (no re-encoding): median $peer s; pixdoc-cli / img2pdf = $(python3 -c "print(f'{$median/$peer:.2f}')")"
echo "peak memory, 200 A4 pages: $(peak_kb "$work/a4" "$work/out") KiB"
rm -rf "$work/a4" "$work/out" "$work/peer"

echo "== memory flatness: 200 vs 2,000 small images"
make_pages "$work/small200" 100 600 800
make_pages "$work/small2000" 1000 600 800
p200=$(peak_kb "$work/small200" "$work/out")
p2000=$(peak_kb "$work/small2000" "$work/out")
echo "peak memory: 200 images $p200 KiB, 2,000 images $p2000 KiB, ratio $(python3 -c "print(f'{$p2000/$p200:.3f}')")"
