#!/bin/sh
# Several two-layer conversions at once: pixdoc-cli --two-layer -j 2 against
# -j 1 on 20 A4 text pages at 300 dpi (10 English, 10 Simplified Chinese,
# rendered by bench/ocr/make_pages.sh), hyperfine medians and their ratio;
# beside them the tesseract command over the same 10 pages one after
# another (`tesseract page.tif out -l LANG pdf`), the peer of -j 1.
# Each page's recognition runs in the OCR helper on one thread, so here the
# workers, not the codec, decide how many cores a run uses.
# Usage: bench/run/ocr_parallel_run.sh [BUILD_DIR]   (default: build)
# BENCH_RUNS: hyperfine runs of each (default 2).
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build}
. bench/run/common.sh
need_tools convert hyperfine python3

work=$(mktemp -d /tmp/pixdoc-bench-ocr-parallel.XXXXXX)
trap 'rm -rf "$work"' EXIT
# A private deployment root and state, so the run deploys this build's helper;
# every recogniser on one thread, as pixdoc starts its helper.
export OMP_THREAD_LIMIT=1
export QHSOFT_HOME="$work/home"
export XDG_STATE_HOME="$work/state"

echo "== making 20 A4 text pages (10 eng, 10 chi_sim) at 300 dpi"
bench/ocr/make_pages.sh "$work/rendered" a4 >/dev/null
mkdir -p "$work/eng" "$work/chi_sim"
i=1
while [ $i -le 10 ]; do
  cp "$work/rendered/eng.tif" "$work/eng/page$i.tif"
  cp "$work/rendered/chi_sim.tif" "$work/chi_sim/page$i.tif"
  i=$((i + 1))
done

for lang in eng chi_sim; do
  code=2
  [ "$lang" = chi_sim ] && code=0
  hyperfine -i --runs "${BENCH_RUNS:-2}" --export-json "$work/$lang.json" \
    --prepare "rm -rf '$work/out'" \
    -n "$lang -j 1" "'$cli' convert '$work/$lang' '$work/out' --two-layer --ocr-lang $code -j 1 --quiet --log-dir '$work/logs'" \
    -n "$lang -j 2" "'$cli' convert '$work/$lang' '$work/out' --two-layer --ocr-lang $code -j 2 --quiet --log-dir '$work/logs'" \
    -n "$lang tesseract" "for p in '$work/$lang'/*.tif; do tesseract \$p '$work/tess' -l $lang pdf 2>/dev/null; done" \
    >/dev/null
  python3 - "$work/$lang.json" "$lang" <<'PY'
import json, sys
one, two, tess = (r["median"] for r in json.load(open(sys.argv[1]))["results"])
print(f"{sys.argv[2]:8} 10 pages: -j 1 median {one:.1f} s, -j 2 median {two:.1f} s, "
      f"throughput ratio {one / two:.2f}; tesseract one after another {tess:.1f} s, "
      f"-j 1 / tesseract {one / tess:.2f}")
PY
done
