# Shared by the cluster benchmarks, sourced from the repository's top folder
# after `set -eu`: a clock in milliseconds, the median of numbers on standard
# input, and a scratch folder $work (named after $work_prefix) holding the
# private cluster $cluster, both stopped and removed however the benchmark
# ends.
now_ms() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

work=$(mktemp -d "/tmp/$work_prefix.XXXXXX")
cluster="$work/cluster"
cleanup() {
  scripts/private-slurm stop "$cluster" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
