#!/bin/sh
# Whether a run keeps its cores busy, and where its CPU time goes outside
# the codecs. The 200-page mixed folder of folder_run.sh (100 Group 4 text
# pages, 100 colour JPEG pages, A4 at 200 dpi), without OCR:
#  1. -j 1 and -j 2: wall time and the CPU time of the whole process tree
#     (user + system of the run, its workers and their JBIG2 encoders, GNU
#     time), medians of BENCH_RUNS runs, one after the other in this script.
#     busy = wall / (CPU / N): 1.0 when the N cores the run was given work
#     all the time; the target for -j 2 is at most 1.1. On a machine that
#     other work loads, wall time grows with the load and so does busy: the
#     load average is printed beside it.
#  2. A profile of one -j 2 run (perf record, every process of the tree):
#     the share of samples in the codecs (OpenJPEG, libjpeg, libtiff, the
#     JBIG2 encoder process) and outside them (the program's own code, the
#     C library's copies, the kernel: page faults, reads and writes, process
#     start; the PDF library; zlib), by shared object.
# Usage: bench/run/cores_busy.sh [BUILD_DIR]   (default: build)
# BENCH_RUNS: runs of each (default 1). BENCH_PAGES: pages of each kind
# (default 100).
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build}
. bench/run/common.sh
need_tools convert python3 perf
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (scripts/setup-deps)" >&2; exit 1; }

work=$(mktemp -d /tmp/pixdoc-bench-cores.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QHSOFT_HOME="$work/home"
export XDG_STATE_HOME="$work/state"
. bench/run/pages.sh
pages=${BENCH_PAGES:-100}
echo "== making $((2 * pages)) A4 pages ($pages G4, $pages colour JPEG) at 200 dpi"
make_pages "$work/a4" "$pages" 1654 2339

run_once() {  # jobs: prints "wall cpu"
  rm -rf "$work/out"
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$cli" convert "$work/a4" "$work/out" -j "$1" \
    --quiet --log-dir "$work/logs" >/dev/null 2>&1 || true
  python3 -c 'import sys; e, u, s = map(float, open(sys.argv[1]).read().split()[-3:]); print(e, u + s)' \
    "$work/time"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for jobs in 1 2; do
  : >"$work/runs-$jobs"
  i=0
  while [ $i -lt "${BENCH_RUNS:-1}" ]; do
    run_once "$jobs" >>"$work/runs-$jobs"
    i=$((i + 1))
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$work/runs-1" "$work/runs-2" <<'PY'
import statistics, sys
def med(path):
    rows = [tuple(map(float, line.split())) for line in open(path) if line.strip()]
    return statistics.median(r[0] for r in rows), statistics.median(r[1] for r in rows)
(w1, c1), (w2, c2) = med(sys.argv[1]), med(sys.argv[2])
print(f"-j 1: wall {w1:.1f} s, CPU {c1:.1f} s, cores used {c1 / w1:.2f}, busy {w1 / c1:.2f}")
print(f"-j 2: wall {w2:.1f} s, CPU {c2:.1f} s, cores used {c2 / w2:.2f}, busy {w2 / (c2 / 2):.2f}")
print(f"-j 2 throughput / -j 1: {w1 / w2:.2f}")
PY

rm -rf "$work/out"
perf record -q -F 499 -o "$work/perf.data" -- "$cli" convert "$work/a4" "$work/out" -j 2 --quiet \
  --log-dir "$work/logs" >/dev/null 2>&1 || true
perf report -i "$work/perf.data" --sort comm,dso --stdio -q 2>/dev/null | python3 -c '
import sys
codec_dsos = ("libopenjp2", "libjpeg", "libtiff", "libpng", "libgif")
codec = outside = 0.0
rows = []
for line in sys.stdin:
    parts = line.split()
    if len(parts) < 3 or not parts[0].endswith("%"):
        continue
    share, comm, dso = float(parts[0][:-1]), parts[1], parts[2]
    is_codec = comm == "jbig2" or dso.startswith(codec_dsos)
    if is_codec:
        codec += share
    else:
        outside += share
    rows.append((share, comm, dso, "codec" if is_codec else "outside"))
for share, comm, dso, kind in rows:
    if share >= 0.1:
        print(f"  {share:6.2f} %  {comm:12} {dso:28} {kind}")
total = codec + outside
print(f"profile of -j 2: codecs {100 * codec / total:.1f} %, outside the codecs {100 * outside / total:.1f} %")
'
