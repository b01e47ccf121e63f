#!/bin/sh
# The cost of the SHA-256 digest of each PDF kept in a run's records, over
# the real-scan corpus: time per image of the digest beside the conversion
# it follows, and the bytes the PDF's size and digest add to a record.
#   bench/run/record_digest_cost.sh [build] [reps]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
reps=${2:-15}
tool=$build/bench/record_digest_cost
[ -x "$tool" ] || { echo "build $tool first" >&2; exit 2; }
corpus=$root/tests/data/real_scans
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# Every image of the corpus (corpus.tsv names them), in the corpus's order.
set --
while IFS='	' read -r name rest; do
  case $name in ''|'#'*|name) continue ;; esac
  [ -f "$corpus/$name" ] && set -- "$@" "$corpus/$name"
done < "$corpus/corpus.tsv"
"$tool" "$work/out" "$@" --reps "$reps"
