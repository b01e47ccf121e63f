#!/bin/sh
# Several conversions at once: pixdoc-cli -j 2 against -j 1 on the 200-page
# mixed folder of folder_run.sh (100 Group 4 text pages, 100 colour JPEG
# pages, A4 at 200 dpi).
#  1. Throughput: hyperfine medians of both and their ratio.
#  2. Peak memory of the whole process tree (the run and its workers, with
#     their JBIG2 encoders): the sum of VmRSS over every process of the
#     run's process group, sampled every 20 ms from /proc; the peak of the
#     sum is what the machine must hold at once.
#  3. The worker protocol's cost per black-and-white page (bench_worker_protocol).
# Usage: bench/run/parallel_run.sh [BUILD_DIR]   (default: build)
# BENCH_RUNS: hyperfine runs of each (default 2; one -j 1 run takes minutes;
# 0 measures memory and the protocol only).
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build}
. bench/run/common.sh
need_tools convert hyperfine python3

work=$(mktemp -d /tmp/pixdoc-bench-parallel.XXXXXX)
trap 'rm -rf "$work"' EXIT
. bench/run/pages.sh

echo "== making 200 A4 pages (100 G4, 100 colour JPEG) at 200 dpi"
make_pages "$work/a4" 100 1654 2339

if [ "${BENCH_RUNS:-2}" != 0 ]; then
hyperfine --runs "${BENCH_RUNS:-2}" --export-json "$work/jobs.json" \
  --prepare "rm -rf '$work/out'" \
  -n "jobs-1" "'$cli' convert '$work/a4' '$work/out' -j 1 --quiet --log-dir '$work/logs'" \
  -n "jobs-2" "'$cli' convert '$work/a4' '$work/out' -j 2 --quiet --log-dir '$work/logs'"
python3 - "$work/jobs.json" <<'PY'
import json, sys
one, two = (r["median"] for r in json.load(open(sys.argv[1]))["results"])
print(f"-j 1: median {one:.1f} s ({200 / one:.2f} pages/s); -j 2: median {two:.1f} s "
      f"({200 / two:.2f} pages/s); throughput ratio {one / two:.2f}")
PY
fi

# Peak of the summed resident memory of the run's process group.
peak_tree_kb() {  # jobs
  rm -rf "$work/out"
  python3 - "$cli" "$work/a4" "$work/out" "$work/logs" "$1" <<'PY'
import os, subprocess, sys, time
cli, src, out, logs, jobs = sys.argv[1:]
run = subprocess.Popen([cli, "convert", src, out, "-j", jobs, "--quiet", "--log-dir", logs],
                       stdout=subprocess.DEVNULL, start_new_session=True)
peak = 0
hwm = {}  # pid -> its own high-water mark (VmHWM), as last seen
while run.poll() is None:
    total = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.getpgid(int(pid)) != run.pid:
                continue
            with open(f"/proc/{pid}/status") as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
                    elif line.startswith("VmHWM:"):
                        hwm[pid] = max(hwm.get(pid, 0), int(line.split()[1]))
        except (OSError, ProcessLookupError):
            pass
    peak = max(peak, total)
    time.sleep(0.02)
# The sampled peak can miss a short high; the sum of the processes' own
# high-water marks cannot, and bounds the true peak from above (the JBIG2
# encoders, many short processes, are left out of it: each is a few MB).
long_lived = [v for p, v in hwm.items() if v > 0]
print(peak, sum(sorted(long_lived, reverse=True)[: int(sys.argv[5]) + 1]))
PY
}
set -- $(peak_tree_kb 1) $(peak_tree_kb 2)
echo "peak memory of the process tree, sampled sum of VmRSS: -j 1 $1 KiB, -j 2 $3 KiB, ratio $(python3 -c "print(f'{$3/$1:.2f}')")"
echo "sum of the largest processes' own peaks (VmHWM; the run and its workers): -j 1 $2 KiB, -j 2 $4 KiB, ratio $(python3 -c "print(f'{$4/$2:.2f}')")"

protocol="$(cd "$build" && pwd)/bench/bench_worker_protocol"
if [ -x "$protocol" ]; then
  echo "== worker protocol, one black-and-white page's job and record"
  "$protocol" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
fi
