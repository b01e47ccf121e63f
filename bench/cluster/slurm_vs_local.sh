#!/bin/sh
# A whole run through the private single-node cluster with SLOTS CPU slots
# (scripts/slurm-convert: plan, array of SHARDS tasks of one CPU each, merge)
# against one `pixdoc-cli convert -j SLOTS` of the same folder on the same
# machine, one run of each side by side, RUNS times; prints both medians and
# their ratio. The folder: PAGES black-and-white Group 4 text pages and PAGES
# colour JPEG pages, A4 at 200 dpi (bench/run/pages.sh).
#
#   bench/cluster/slurm_vs_local.sh BUILD_DIR [PAGES] [SHARDS] [RUNS] [SLOTS]
#                                   (defaults: 60 pages, 8 shards, 1 run, 2 slots)
#
# The cluster side is timed from submission until the merge job has left the
# queue. Exits 77 when the cluster cannot be started here (not root, Slurm
# missing).
set -eu
build=$(cd "$1" && pwd)
pages=${2:-60}
shards=${3:-8}
runs=${4:-1}
slots=${5:-2}
cd "$(dirname "$0")/../.."
cli=$build/bin/pixdoc-cli
. bench/run/pages.sh
work_prefix=pixdoc_slurm_vs_local
. bench/cluster/common.sh

make_pages "$work/in" "$pages" 1654 2339
export QHSOFT_HOME="$work/qhsoft" TMPDIR="$work/tmp" PIXDOC_PDF_DETERMINISTIC=1
mkdir -p "$TMPDIR"
started=$(PRIVATE_SLURM_CPUS=$slots scripts/private-slurm start "$cluster") || exit $?
eval "$started"

: >"$work/local" && : >"$work/slurm"
i=0
while [ "$i" -lt "$runs" ]; do
  rm -rf "$work/out-local" "$work/out-slurm" "$work/out-slurm.pixdoc-run" "$work/logs"
  start=$(now_ms)
  "$cli" convert "$work/in" "$work/out-local" -j "$slots" -q --log-dir "$work/logs" >/dev/null ||
    [ $? -le 2 ]
  echo $(($(now_ms) - start)) >>"$work/local"

  start=$(now_ms)
  submitted=$(PIXDOC_CLI=$cli scripts/slurm-convert "$work/in" "$work/out-slurm" \
    --shards "$shards" --log-dir "$work/logs")
  merge=$(printf '%s\n' "$submitted" | sed -n 's/^merge job: \([0-9]*\).*/\1/p')
  while [ -n "$(squeue -h -j "$merge" -o %i 2>/dev/null)" ]; do sleep 0.2; done
  echo $(($(now_ms) - start)) >>"$work/slurm"
  # The same PDFs, or the comparison means nothing.
  diff -r "$work/out-local" "$work/out-slurm" >/dev/null || echo "warning: the PDFs differ" >&2
  i=$((i + 1))
done
local_ms=$(median <"$work/local")
slurm_ms=$(median <"$work/slurm")
echo "pages: $((2 * pages)), shards: $shards, slots: $slots, runs: $runs"
echo "convert -j $slots:  median $local_ms ms"
echo "slurm-convert:     median $slurm_ms ms"
awk -v s="$slurm_ms" -v l="$local_ms" 'BEGIN { printf "ratio slurm / local: %.3f\n", s / l }'
