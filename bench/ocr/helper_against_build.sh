#!/bin/sh
# The OCR helper of this build against the helper of another build (an
# earlier commit, to see what a change of the recogniser's settings did):
# the one-shot call on the A4 page of every language (make_pages.sh), as
# the runner makes it, side by side with hyperfine: median wall times, the
# ratio of their CPU times (user + system; steadier on a loaded machine),
# and the recall of each helper's page text (recall.py).
#   bench/ocr/helper_against_build.sh OTHER_BUILD [BUILD] [runs (default 3)] [languages]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
other=$(cd "$1" && pwd)
build=$(cd "${2:-$here/../../build}" && pwd)
runs=${3:-3}
languages=${4:-"eng fra rus chi_sim chi_tra kor jpn"}
for tool in hyperfine python3; do
  command -v $tool >/dev/null || { echo "missing $tool (scripts/setup-deps)"; exit 1; }
done
for b in "$other" "$build"; do
  [ -x "$b/bin/qhocr" ] || { echo "build qhocr first ($b/bin)"; exit 1; }
done
export OMP_THREAD_LIMIT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/make_pages.sh" "$work" a4 >/dev/null
mkdir -p "$work/other" "$work/this"

. "$here/language_code.sh"
call() {  # build side lang: the helper's nine arguments
  echo "$1/bin/qhocr $work/$3.tif $work/$2/$3.txt 0 0 $work/$2/qhocr_temp.tif $(code_of "$3") 0 第1次尝试--$3.tif 1"
}

echo "A4 page, 300 dpi, one thread; median of $runs runs (seconds); recall in %"
printf '%-8s %8s %8s %6s %9s %9s %9s\n' language other_s this_s ratio cpu_ratio recall_o recall_t
for lang in $languages; do
  hyperfine --runs "$runs" --warmup 1 --style none --shell=none --export-json "$work/t.json" \
    "$(call "$other" other "$lang")" "$(call "$build" this "$lang")" >/dev/null 2>&1
  r_o=$(python3 "$here/recall.py" "$lang" "$work/$lang.txt" "$work/other/$lang.txt")
  r_t=$(python3 "$here/recall.py" "$lang" "$work/$lang.txt" "$work/this/$lang.txt")
  python3 - "$work/t.json" "$lang" "$r_o" "$r_t" <<'PY'
import json, sys
a, b = json.load(open(sys.argv[1]))["results"]
cpu = (b["user"] + b["system"]) / (a["user"] + a["system"])
print(f"{sys.argv[2]:8} {a['median']:8.2f} {b['median']:8.2f} {b['median'] / a['median']:6.2f} "
      f"{cpu:9.2f} {sys.argv[3]:>9} {sys.argv[4]:>9}")
PY
done
