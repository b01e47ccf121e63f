#!/bin/sh
# Whole-process cost of deployment: a program that carries both helpers
# (the fresh-deployment probe) started with everything already deployed,
# and started on an empty deployment root, beside a process that does
# nothing (/bin/true) as the floor. Prints hyperfine's summary with ratios.
#   bench/store/deploy_process.sh [build folder]
set -eu
build=${1:-build}
probe=$build/tests/fresh_deploy_probe
[ -x "$probe" ] || { echo "build fresh_deploy_probe first: $probe" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine not installed" >&2; exit 1; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export QHSOFT_HOME="$home"
"$probe" deploy >/dev/null
hyperfine -N --style none --warmup 3 --runs 30 --export-json "$home/times.json" \
  -n floor "/bin/true" \
  -n "nothing new" "$probe deploy" \
  -n "first deployment" --prepare "rm -rf $home/jbig2 $home/pdflib" "$probe deploy" >/dev/null
# The probe's own start (dynamic libraries, dlopen of pdflib.so) is in both
# probe figures; the difference between them is the cost of writing.
python3 - "$home/times.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
medians = {r["command"]: r["median"] * 1000 for r in results}
floor = medians["floor"]
for name, ms in medians.items():
    print(f"{name:18s} median {ms:7.2f} ms   ratio to floor {ms / floor:6.1f}")
print(f"first deployment - nothing new: {medians['first deployment'] - medians['nothing new']:+.2f} ms")
PY
