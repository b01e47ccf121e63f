#!/bin/sh
# The accurate recogniser (bin/accurate_page: PP-OCR networks through
# OpenCV's DNN, one thread) beside `tesseract PAGE out -l LANG` (one thread)
# on the same Chinese pages, one process per page each:
#   accurate_engine.sh [build] [wild-pages-folder] [runs]
# Pages: the rendered A4 pages of make_pages.sh (chi_sim, chi_tra) and the
# column pages of make_vertical_pages.sh (chi_sim, chi_tra, mixed), with
# their true text; and the Chinese pages of a folder of real pages with a
# corpus.tsv (file, set, lang, ...), default tests/data/wild_pages.
# Per page and engine: the median wall time of RUNS runs (default 1), the
# peak memory (/usr/bin/time -f %M), the characters read (no blanks or
# punctuation), and where a true text exists the recall of its characters
# (recall.py). Then the medians of the time and memory ratios.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
wild=${2:-$here/../../tests/data/wild_pages}
runs=${3:-1}
driver=$build/bin/accurate_page
[ -x "$driver" ] || { echo "build accurate_page first ($driver)"; exit 1; }
export OMP_THREAD_LIMIT=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/make_pages.sh" "$work/a4" a4 >/dev/null
"$here/make_vertical_pages.sh" "$work/vertical" >/dev/null

# page list: path lang truth-or-dash name
list=$work/pages.txt
for lang in chi_sim chi_tra; do
  echo "$work/a4/$lang.tif $lang $work/a4/$lang.txt rendered-$lang" >> "$list"
done
for name in chi_sim chi_tra mixed; do
  lang=$name
  [ "$name" = mixed ] && lang=chi_tra
  echo "$work/vertical/$name.tif $lang $work/vertical/$name.txt rendered-vertical-$name" >> "$list"
done
if [ -f "$wild/corpus.tsv" ]; then
  awk -F '\t' 'NR > 1 && ($3 == "chi_sim" || $3 == "chi_tra") { print $1, $3, $2 }' "$wild/corpus.tsv" |
    while read -r file lang set; do
      echo "$wild/$file $lang - $file($set)" >> "$list"
    done
fi

count_chars() {
  /usr/bin/python3 -c '
import sys, unicodedata
text = unicodedata.normalize("NFKC", open(sys.argv[1], encoding="utf-8", errors="replace").read())
print(sum(1 for c in text if not c.isspace() and not unicodedata.category(c).startswith("P")))' "$1"
}

# timed OUT-PREFIX COMMAND...: runs the command RUNS times, its standard
# output into OUT-PREFIX.txt; prints "median-seconds peak-KB".
timed() {
  prefix=$1
  shift
  : > "$prefix.times"
  i=0
  while [ $i -lt "$runs" ]; do
    /usr/bin/time -f '%e %M' -o "$prefix.time" "$@" > "$prefix.txt" 2>/dev/null || true
    cat "$prefix.time" >> "$prefix.times"
    i=$((i + 1))
  done
  sort -n "$prefix.times" | awk '{ t[NR] = $1; if ($2 > m) m = $2 } END { print t[int((NR + 1) / 2)], m }'
}

printf '%-34s %-7s | %7s %6s %5s %6s | %7s %6s %5s %6s | %5s %5s\n' page lang \
  "acc s" "acc MB" chars recall "tess s" "tessMB" chars recall "t x" "m x"
ratios=$work/ratios.txt
: > "$ratios"
while read -r page lang truth name; do
  out=$work/out
  set -- $(timed "$out.acc" "$driver" "$page")
  acc_s=$1 acc_kb=$2
  set -- $(timed "$out.tess" tesseract "$page" stdout -l "$lang")
  tess_s=$1 tess_kb=$2
  acc_n=$(count_chars "$out.acc.txt")
  tess_n=$(count_chars "$out.tess.txt")
  acc_r=- tess_r=-
  if [ "$truth" != - ]; then
    acc_r=$(/usr/bin/python3 "$here/recall.py" "$lang" "$truth" "$out.acc.txt")
    tess_r=$(/usr/bin/python3 "$here/recall.py" "$lang" "$truth" "$out.tess.txt")
  fi
  t_ratio=$(awk -v a="$acc_s" -v b="$tess_s" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  m_ratio=$(awk -v a="$acc_kb" -v b="$tess_kb" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  echo "$t_ratio $m_ratio" >> "$ratios"
  printf '%-34s %-7s | %7s %6d %5s %6s | %7s %6d %5s %6s | %5s %5s\n' "$name" "$lang" \
    "$acc_s" $((acc_kb / 1024)) "$acc_n" "$acc_r" "$tess_s" $((tess_kb / 1024)) "$tess_n" "$tess_r" \
    "$t_ratio" "$m_ratio"
done < "$list"
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "median over $(wc -l < "$ratios") pages: time $(cut -d' ' -f1 "$ratios" | median) x tesseract," \
  "peak memory $(cut -d' ' -f2 "$ratios" | median) x"
