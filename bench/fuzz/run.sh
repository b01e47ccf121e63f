#!/bin/bash
# Fuzzes every target (or the ones named) for SECONDS each, two at a time,
# niced, and prints per target: runs executed, coverage (cov: and ft: of
# libFuzzer's last status line) and findings.
#
#   bench/fuzz/run.sh SECONDS [TARGET...]
#
# Each target keeps a working corpus in build-fuzz/fuzz-work/<target>/corpus
# (so later runs go on from earlier ones) seeded from fuzz/corpus/<target>;
# the repository's seeds are never written. Runs go on past a finding
# (libFuzzer's fork mode); each finding is saved as
# build-fuzz/fuzz-work/<target>/findings/{crash,leak,timeout,oom}-<sha1>
# and counted in the run that made it.
# Reproduce one with: build-fuzz/fuzz/<target> <file>. An input that takes
# 10 seconds, makes the process exceed 2 GB, or asks for more than
# FUZZ_MALLOC_MB megabytes in one allocation (default 2048; a run hunting
# headers that claim more than their file holds sets it lower, e.g. 256) is a
# timeout or out-of-memory finding.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ $# -lt 1 ] || ! [ "$1" -gt 0 ] 2>/dev/null; then
  echo "usage: bench/fuzz/run.sh SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift
malloc_mb=${FUZZ_MALLOC_MB:-2048}
if ! command -v clang++ >/dev/null; then
  echo "bench/fuzz/run.sh: clang++ is missing (scripts/setup-deps installs it)" >&2
  exit 2
fi

bin=$(fuzz/build.sh build-fuzz)
work=build-fuzz/fuzz-work
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for program in "$bin"/*; do
    [ -f "$program" ] && [ -x "$program" ] && targets+=("$(basename "$program")")
  done
fi

fuzz_one() {
  local target=$1 dir=$work/$1
  mkdir -p "$dir/corpus" "$dir/findings"
  touch "$dir/started"
  nice "$bin/$target" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb="$malloc_mb" \
    -artifact_prefix="$dir/findings/" "$dir/corpus" "fuzz/corpus/$target" \
    >"$dir/log" 2>&1 || true
}

# Two at a time: one per core.
running=0
for target in "${targets[@]}"; do
  if [ ! -x "$bin/$target" ]; then
    echo "bench/fuzz/run.sh: no target $target" >&2
    exit 2
  fi
  fuzz_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge 2 ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

printf '%-22s %12s %7s %7s  %s\n' target runs cov ft findings
for target in "${targets[@]}"; do
  dir=$work/$target
  status=$(grep -E '^#[0-9]+: cov: ' "$dir/log" | tail -n 1 || true)
  runs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$status")
  cov=$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$status")
  ft=$(sed -E 's/.* ft: ([0-9]+).*/\1/' <<<"$status")
  findings=""
  for kind in crash leak timeout oom; do
    count=$(find "$dir/findings" -name "$kind-*" -newer "$dir/started" | wc -l)
    [ "$count" -gt 0 ] && findings="$findings $kind:$count"
  done
  printf '%-22s %12s %7s %7s  %s\n' "$target" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${findings:-none}"
done
