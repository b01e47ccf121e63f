#!/bin/sh
# The segmentation table: every language's A4 page (make_pages.sh) read by
# the engine with automatic segmentation, one block, and automatic with the
# one-block fallback that recognition uses. Prints, per language and mode,
# the recall of the true words (characters for Chinese and Japanese) and
# the median wall time of RUNS runs (default 3), one thread.
#   bench/ocr/segmentation.sh [build folder] [runs]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
runs=${2:-3}
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time"; exit 1; }
. "$here/common.sh"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-8s %-9s %8s %8s  %s\n' language mode recall seconds "engine's summary"
for lang in eng fra rus chi_sim chi_tra kor jpn; do
  for mode in auto block fallback; do
    : > "$work/times"
    i=0
    while [ $i -lt "$runs" ]; do
      /usr/bin/time -o "$work/t" -f "%e" "$driver" "$(id_of $lang)" "$work/$lang.tif" $mode \
        > "$work/out.txt" 2> "$work/summary"
      cat "$work/t" >> "$work/times"
      i=$((i + 1))
    done
    recall=$("$here/recall.py" "$lang" "$work/$lang.txt" "$work/out.txt")
    printf '%-8s %-9s %7s%% %8s  %s\n' "$lang" "$mode" "$recall" "$(median < "$work/times")" \
      "$(cat "$work/summary")"
  done
done
