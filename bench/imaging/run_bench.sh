#!/bin/sh
# Peak memory (maximum resident set) and time of whole `pixdoc-cli convert`
# runs on large pages and on hostile files. Prints medians.
#   - an A0 colour page at 400 dpi (13244 x 18720) on both colour routes
#     (JPEG 2000, the default, and JPEG), limit 2 GB;
#   - an A0 black-and-white page at 600 dpi (19866 x 28080) on both
#     black-and-white routes (JBIG2, the default, and Group 4), limit 2 GB;
#   - every lying-header file of the imaging tests (a few hundred bytes that
#     claim up to 30000 x 30000 pixels), limit 100 MB and well under 1 s;
#   - GIFs of 1500 and 3000 small frames: the time must grow linearly.
# The pages are generated here (bin/make_large_page) and deleted afterwards.
#   bench/imaging/run_bench.sh [build folder] [runs of the A0 pages (default 3)]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-3}
bin=$build/bin
for tool in pixdoc-cli make_large_page write_lying_headers; do
  [ -x "$bin/$tool" ] || { echo "build $tool first ($bin/$tool)"; exit 1; }
done
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time"; exit 1; }
command -v python3 >/dev/null || { echo "missing python3"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QHSOFT_HOME="$work/qhsoft"
mkdir -p "$QHSOFT_HOME" "$work/lying"
cd "$work"

"$bin/make_large_page" colour 13244 18720 400 a0_colour.jpg
"$bin/make_large_page" bilevel 19866 28080 600 a0_bw.tif
"$bin/make_large_page" frames 1500 32 24 frames1500.gif
"$bin/make_large_page" frames 3000 32 24 frames3000.gif
"$bin/write_lying_headers" lying >/dev/null

# measure NAME RUNS INPUT [options]: one line per run, "NAME seconds kB exit".
measure() {
  name=$1; n=$2; input=$3; shift 3
  i=0
  while [ $i -lt "$n" ]; do
    rm -rf out logs
    status=0
    /usr/bin/time -o t.txt -f "%e %M" "$bin/pixdoc-cli" convert "$input" out -q --log-dir logs "$@" \
      >/dev/null 2>&1 || status=$?
    echo "$name $(tail -n 1 t.txt) $status" >> results.txt
    i=$((i + 1))
  done
}

: > results.txt
measure "A0 colour 400 dpi -> JPEG 2000" "$runs" a0_colour.jpg
measure "A0 colour 400 dpi -> JPEG" "$runs" a0_colour.jpg --colour-jpeg
measure "A0 bilevel 600 dpi -> JBIG2" "$runs" a0_bw.tif
measure "A0 bilevel 600 dpi -> G4" "$runs" a0_bw.tif --bw-g4
measure "GIF 1500 frames" 3 frames1500.gif
measure "GIF 3000 frames" 3 frames3000.gif
for f in lying/*; do
  measure "lying $(basename "$f")" 5 "$f"
done

python3 - results.txt <<'PY'
import statistics, sys
from collections import OrderedDict
rows = OrderedDict()
for line in open(sys.argv[1]):
    *name, secs, kb, status = line.split()
    rows.setdefault(" ".join(name), []).append((float(secs), int(kb), int(status)))
print(f"{'case':44s} {'runs':>4s} {'median s':>9s} {'median MB':>10s} {'exit':>5s}")
for name, r in rows.items():
    secs = statistics.median(x[0] for x in r)
    mb = statistics.median(x[1] for x in r) / 1024
    exits = ",".join(sorted({str(x[2]) for x in r}))
    print(f"{name:44s} {len(r):4d} {secs:9.2f} {mb:10.0f} {exits:>5s}")
g1 = statistics.median(x[0] for x in rows["GIF 1500 frames"])
g3 = statistics.median(x[0] for x in rows["GIF 3000 frames"])
print(f"GIF time ratio 3000 / 1500 frames: {g3 / g1:.2f} (2 is linear, 4 quadratic)")
PY
