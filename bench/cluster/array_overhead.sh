#!/bin/sh
# What the scheduler itself costs a run spread over a Slurm array, measured on
# a private single-node cluster (scripts/private-slurm, needs root):
#   - the time to start and to stop the cluster;
#   - the wall time of arrays of tasks that do nothing (`true`) on SLOTS CPU
#     slots, from submission until the last task has left the queue, per task
#     and per task and slot (the overhead each task adds to a shard's work).
#
#   bench/cluster/array_overhead.sh [RUNS] [SLOTS]     (defaults: 3 runs, 2 slots)
#
# Prints the median of RUNS for each figure. Exits 77 when the cluster cannot
# be started here (not root, Slurm missing).
set -eu
cd "$(dirname "$0")/../.."
runs=${1:-3}
slots=${2:-2}

work_prefix=pixdoc_slurm_bench
. bench/cluster/common.sh

# Runs an array of $1 tasks of `true` and prints its wall time in ms.
array_ms() {
  start=$(now_ms)
  id=$(sbatch --parsable --array=0-$(($1 - 1)) --output=/dev/null --chdir="$work" "$work/true.sh")
  id=${id%%;*}
  while [ -n "$(squeue -h -j "$id" -o %i 2>/dev/null)" ]; do sleep 0.05; done
  echo $(($(now_ms) - start))
}

printf '#!/bin/sh\nexit 0\n' >"$work/true.sh"
: >"$work/start" && : >"$work/stop"
for size in 8 32; do : >"$work/array$size"; done
run=1
while [ "$run" -le "$runs" ]; do
  t0=$(now_ms)
  status=0
  conf=$(PRIVATE_SLURM_CPUS=$slots scripts/private-slurm start "$cluster" 2>"$work/start.err") || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$work/start.err" >&2
    exit "$status"
  fi
  now_ms | awk -v t0="$t0" '{ print $1 - t0 }' >>"$work/start"
  SLURM_CONF=${conf#export SLURM_CONF=}
  export SLURM_CONF
  for size in 8 32; do array_ms "$size" >>"$work/array$size"; done
  t0=$(now_ms)
  scripts/private-slurm stop "$cluster"
  now_ms | awk -v t0="$t0" '{ print $1 - t0 }' >>"$work/stop"
  run=$((run + 1))
done

echo "private Slurm cluster, $slots slots, median of $runs runs"
echo "  start (until the node is idle): $(median <"$work/start") ms"
echo "  stop (cancel, end the daemons):  $(median <"$work/stop") ms"
for size in 8 32; do
  wall=$(median <"$work/array$size")
  echo "  array of $size x true: $wall ms wall," \
    "$(awk -v w="$wall" -v n="$size" 'BEGIN { printf "%.0f", w / n }') ms per task," \
    "$(awk -v w="$wall" -v n="$size" -v s="$slots" 'BEGIN { printf "%.0f", w * s / n }') ms per task and slot"
done
