#!/bin/bash
# Runs every fuzz target briefly from its seeds: RUNS inputs each (default
# 15000) with a fixed random seed, two targets at a time, in a scratch corpus
# (the repository's seeds are only read). Fails, with libFuzzer's report, when
# any target finds a fault; the input is kept in <build>/fuzz-smoke/<target>/.
# scripts/test runs this; bench/fuzz/run.sh fuzzes for longer.
#
#   fuzz/smoke.sh FUZZ_BIN_DIR [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$1
runs=${2:-15000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
kept=$(dirname "$bin")/fuzz-smoke

smoke_one() {
  local target=$1
  mkdir -p "$work/$target/corpus" "$kept/$target"
  if nice "$bin/$target" -runs="$runs" -seed=1 -timeout=30 -rss_limit_mb=2048 \
      -artifact_prefix="$kept/$target/" "$work/$target/corpus" "fuzz/corpus/$target" \
      >"$work/$target/log" 2>&1; then
    echo "fuzz/smoke.sh: $target: $(grep -E '^Done [0-9]+ runs' "$work/$target/log")"
  else
    cat "$work/$target/log" >&2
    echo "fuzz/smoke.sh: $target FOUND A FAULT (input above; rerun with $bin/$target FILE)" >&2
    return 1
  fi
}

pids=()
names=()
failed=0
for program in "$bin"/*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  target=$(basename "$program")
  [ -d "fuzz/corpus/$target" ] || { echo "fuzz/smoke.sh: $target has no seeds" >&2; exit 1; }
  smoke_one "$target" &
  pids+=($!)
  names+=("$target")
  if [ "${#pids[@]}" -ge 2 ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
[ "${#names[@]}" -gt 0 ] || { echo "fuzz/smoke.sh: no fuzz targets in $bin" >&2; exit 1; }
exit "$failed"
