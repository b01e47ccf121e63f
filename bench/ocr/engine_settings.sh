#!/bin/sh
# The recogniser's settings that cost time on clean scans, tried one by one
# on the A4 page of every language (make_pages.sh): for each setting, the
# recall of the true words (recall.py) and the median time of
#   tesseract page.tif out -l LANG [-c SETTING | --psm N]
# against the same command without it, run side by side (hyperfine, one
# thread), and the ratio of their CPU times (user + system, hyperfine's
# means), which a loaded machine disturbs less than wall times. A setting is
# worth keeping only where recall stays the same.
#   bench/ocr/engine_settings.sh [runs (default 5)] [languages]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
runs=${1:-5}
languages=${2:-"eng fra rus chi_sim chi_tra kor jpn"}
for tool in hyperfine tesseract python3; do
  command -v $tool >/dev/null || { echo "missing $tool (scripts/setup-deps)"; exit 1; }
done
export OMP_THREAD_LIMIT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/make_pages.sh" "$work" a4 >/dev/null

# name|extra tesseract arguments (blank-separated)
settings="no-invert|-c tessedit_do_invert=0
psm-block|--psm 6
no-invert+psm-block|-c tessedit_do_invert=0 --psm 6
all-prop|-c textord_all_prop=1"

# The two medians, then the ratio of the CPU times.
medians() { python3 -c 'import json,sys; r = json.load(open(sys.argv[1]))["results"]; print(" ".join("%.3f" % x["median"] for x in r), "%.2f" % ((r[1]["user"] + r[1]["system"]) / (r[0]["user"] + r[0]["system"])))' "$1"; }

echo "A4 page, 300 dpi, one thread; median of $runs runs (seconds); recall in %"
printf '%-8s %-20s %8s %8s %6s %7s %9s %9s\n' language setting base_s with_s ratio cpu_ratio \
  recall_b recall_w
for lang in $languages; do
  page=$work/$lang.tif
  tesseract "$page" "$work/base-$lang" -l "$lang" >/dev/null 2>&1
  base_recall=$(python3 "$here/recall.py" "$lang" "$work/$lang.txt" "$work/base-$lang.txt")
  echo "$settings" | while IFS='|' read -r name extra; do
    # The extra arguments are split at blanks on purpose.
    # shellcheck disable=SC2086
    tesseract "$page" "$work/with-$lang" -l "$lang" $extra >/dev/null 2>&1
    with_recall=$(python3 "$here/recall.py" "$lang" "$work/$lang.txt" "$work/with-$lang.txt")
    hyperfine --runs "$runs" --warmup 1 --style none --shell=none --export-json "$work/t.json" \
      "tesseract $page $work/b -l $lang" "tesseract $page $work/w -l $lang $extra" >/dev/null 2>&1
    # shellcheck disable=SC2046
    set -- $(medians "$work/t.json")
    printf '%-8s %-20s %8s %8s %6s %7s %9s %9s\n' "$lang" "$name" "$1" "$2" \
      "$(python3 -c "print('%.2f' % ($2 / $1))")" "$3" "$base_recall" "$with_recall"
  done
done
