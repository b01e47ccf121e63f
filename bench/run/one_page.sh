#!/bin/sh
# One page with no waiting: the wall time of a two-layer run of one page,
# and of a folder of ten pages at -j 1, against the tesseract command on the
# same pages (tesseract PAGE OUT -l eng pdf, page after page), side by side
# in one hyperfine run: medians, the ratios of the medians, and the ratios
# of the CPU times (user + system, steadier when other work loads the
# machine: what the wall time adds beyond them is waiting; hyperfine gives
# their means). The page is a
# real 300 dpi scan (BENCH_PAGE, default tests/data/real_scans/feyn.tif).
# Then where the wall time of one page goes: the moments, from the run's
# start, at which the encoder and the OCR helper start and end, the helper
# opens its model and the run ends (strace -f of one more run).
# Usage: bench/run/one_page.sh [BUILD_DIR]   (default: build)
# BENCH_RUNS: runs of each (default 5).
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build}
. bench/run/common.sh
need_tools hyperfine tesseract python3 strace

work=$(mktemp -d /tmp/pixdoc-bench-one-page.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QHSOFT_HOME="$work/home"
export XDG_STATE_HOME="$work/state"
export OMP_THREAD_LIMIT=1
runs=${BENCH_RUNS:-5}
page=${BENCH_PAGE:-tests/data/real_scans/feyn.tif}

mkdir -p "$work/one" "$work/ten"
cp "$page" "$work/one/page.tif"
i=0
while [ $i -lt 10 ]; do
  cp "$page" "$work/ten/page$i.tif"
  i=$((i + 1))
done
# The helpers deployed and the OCR check remembered, as in a site's daily use.
"$cli" convert "$work/one" "$work/warm" --two-layer --ocr-lang 2 -j 1 --quiet --log-dir "$work/logs" >/dev/null

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
hyperfine --runs "$runs" --warmup 1 --export-json "$work/h.json" \
  -n "pixdoc one page" "rm -rf $work/o1 && $cli convert $work/one/page.tif $work/o1 --two-layer --ocr-lang 2 -j 1 --quiet --log-dir $work/logs" \
  -n "tesseract one page" "tesseract $work/one/page.tif $work/t1 -l eng pdf" \
  -n "pixdoc 10 pages -j 1" "rm -rf $work/o10 && $cli convert $work/ten $work/o10 --two-layer --ocr-lang 2 -j 1 --quiet --log-dir $work/logs" \
  -n "tesseract 10 pages" "for p in $work/ten/*.tif; do tesseract \$p $work/t10-\$(basename \$p .tif) -l eng pdf; done" \
  >/dev/null 2>&1
python3 - "$work/h.json" <<'PY'
import json, statistics, sys
res = json.load(open(sys.argv[1]))["results"]
wall = {r["command"]: statistics.median(r["times"]) for r in res}
cpu = {r["command"]: r["user"] + r["system"] for r in res}  # hyperfine gives their means
for name in wall:
    print(f"{name:24s} wall median {wall[name]:7.2f} s   cpu mean {cpu[name]:7.2f} s")
for a, b in (("pixdoc one page", "tesseract one page"), ("pixdoc 10 pages -j 1", "tesseract 10 pages")):
    print(f"{a} / {b}: wall {wall[a] / wall[b]:.3f} x, cpu {cpu[a] / cpu[b]:.3f} x")
PY

echo "== where the wall time of one page goes (seconds from the run's start)"
rm -rf "$work/o1"
strace -f -ttt -e trace=execve,openat,exit_group -o "$work/trace" \
  "$cli" convert "$work/one/page.tif" "$work/o1" --two-layer --ocr-lang 2 -j 1 --quiet \
  --log-dir "$work/logs" >/dev/null 2>&1
python3 - "$work/trace" <<'PY'
import re, sys
lines = open(sys.argv[1]).read().splitlines()
t0 = None
pids = {}
for line in lines:
    m = re.match(r"(\d+)\s+([\d.]+)\s+(.*)", line)
    if not m:
        continue
    pid, t, call = m.group(1), float(m.group(2)), m.group(3)
    if t0 is None:
        t0 = t
    at = t - t0
    if call.startswith("execve("):
        prog = re.match(r'execve\("([^"]+)"', call).group(1).rsplit("/", 1)[-1]
        pids[pid] = prog
        if prog != "pixdoc-cli":
            print(f"{at:7.3f}  {prog} starts")
    elif ".traineddata" in call and "ENOENT" not in call and pids.get(pid) != "pixdoc-cli":
        print(f"{at:7.3f}  {pids.get(pid, pid)} opens {re.search(r'([a-z_]+)[.]traineddata', call).group(1)}")
    elif call.startswith("exit_group") and pid in pids:
        print(f"{at:7.3f}  {pids[pid]} ends")
PY
