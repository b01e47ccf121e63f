#!/bin/bash
# How long a run takes to end after SIGTERM while one of its two workers is
# stopped (SIGSTOP) in the middle of an image: the run gives its workers a
# few seconds to finish, then ends the stopped one with its helpers.
# Prints each time and the median. Usage: stopped_worker_sigterm.sh [build] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
cli=$(realpath "$build")/bin/pixdoc-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
for name in a b c; do
  convert -size 2400x3000 xc:gray +noise Random -quality 95 "$work/in/$name.jpg"
done
export QHSOFT_HOME=$work/home XDG_STATE_HOME=$work/state
workers_of() {
  for stat in /proc/[0-9]*/stat; do
    { read -r pid _ _ ppid _ < "$stat"; } 2> /dev/null || continue
    [ "$ppid" = "$1" ] && grep -qa -- --pixdoc-worker "/proc/$pid/cmdline" 2>/dev/null && echo "$pid"
  done
}
times=()
for ((i = 0; i < runs; i++)); do
  rm -rf "$work/out" "$work/logs"
  "$cli" convert "$work/in" "$work/out" --log-dir "$work/logs" -j 2 --quiet > /dev/null 2>&1 &
  run=$!
  workers=()
  while [ ${#workers[@]} -lt 2 ]; do
    mapfile -t workers < <(workers_of "$run")
    sleep 0.05
  done
  sleep 0.3
  kill -STOP "${workers[0]}"
  start=$(date +%s%N)
  kill -TERM "$run"
  wait "$run" || true
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000000 )))
  kill -KILL "${workers[@]}" 2> /dev/null || true
  echo "run $((i + 1)): $(( (end - start) / 1000000 )) ms from SIGTERM to exit"
done
printf '%s\n' "${times[@]}" | sort -n | awk '{t[NR] = $1} END {print "median: " t[int((NR + 1) / 2)] " ms"}'
