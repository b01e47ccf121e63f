#!/bin/sh
# Whole-process time and memory of a two-layer A4 page (300 dpi, black and
# white, make_pages.sh) for every language (or those named):
#   pixdoc-cli convert page.tif OUT --two-layer --ocr-lang N
# against
#   tesseract page.tif out -l LANG pdf
# both with OMP_THREAD_LIMIT=1, timed with hyperfine: median wall times and
# the ratio pixdoc / tesseract, the ratio of their CPU times (cpu_ratio),
# beside the two parts of the pixdoc run: the helper reading the page alone
# (qhocr_s), and the run with the page's layout document beside the image,
# which recognises nothing once the check is remembered (side_s).
# Peak memory in MB, GNU time's maximum resident set, which is that of the
# largest single process of a tree: tree = the two-layer run (pixdoc-cli or
# its helper children, whichever is larger); cli = pixdoc-cli alone in the
# same run, without its children (own_peak.py); qhocr = the helper reading
# the page alone; tess = the tesseract command.
# Last, the OCR environment check that starts every two-layer run.
# The runs share one deployment folder, so from the warm-up run on the OCR
# check is remembered, as it is for every run of an installation after its
# first.
#   bench/ocr/two_layer_speed.sh [build folder] [runs (default 5)] [languages]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
runs=${2:-5}
languages=${3:-"eng fra rus chi_sim chi_tra kor jpn"}
for tool in hyperfine tesseract convert python3; do
  command -v $tool >/dev/null || { echo "missing $tool (scripts/setup-deps)"; exit 1; }
done
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (scripts/setup-deps)"; exit 1; }
cli=$build/bin/pixdoc-cli
qhocr=$build/bin/qhocr
{ [ -x "$cli" ] && [ -x "$qhocr" ]; } || { echo "build pixdoc-cli and qhocr first ($build/bin)"; exit 1; }

export OMP_THREAD_LIMIT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Nothing of these runs may reach the user's deployment or logs.
export QHSOFT_HOME="$work/qhsoft"
logs=$work/logs
mkdir -p "$work/pages" "$logs" "$work/out" "$work/ocr" "$work/tiny" "$work/side"
"$here/make_pages.sh" "$work/pages" a4
# The page text beside each page would be harmless, but keep the folder to
# the images alone.
rm -f "$work/pages/"*.txt

. "$here/language_code.sh"
median() { python3 -c 'import json,sys; r = json.load(open(sys.argv[1]))["results"]; print(" ".join("%.2f" % x["median"] for x in r))' "$1"; }
# The CPU time (user + system, children included) of the first command over
# the second's: steadier than wall times on a machine others load.
cpu_ratio() { python3 -c 'import json,sys; r = json.load(open(sys.argv[1]))["results"]; print("%.2f" % ((r[0]["user"] + r[0]["system"]) / (r[1]["user"] + r[1]["system"])))' "$1"; }
peak_mb() { # command...: the maximum resident set in MB
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1 || true
  echo $(( $(tail -n 1 "$work/rss") / 1024 ))
}

echo "A4 page, 300 dpi, one thread; median of $runs runs (seconds)"
printf '%-8s %9s %11s %6s %9s %8s %7s %8s %7s %9s %8s\n' language pixdoc_s tesseract_s ratio \
  cpu_ratio qhocr_s side_s tree_MB cli_MB qhocr_MB tess_MB
for lang in $languages; do
  page=$work/pages/$lang.tif
  code=$(code_of $lang)
  # The helper's document of the page, beside a copy of the page: the same
  # run without recognising the page.
  read_page="$qhocr $page $work/ocr/$lang.txt 0 0 $work/ocr/qhocr_temp.tif $code 0 第1次尝试--$lang.tif 1"
  $read_page >/dev/null 2>&1 || true
  [ -f "$work/ocr/$lang.xml" ] || { echo "$lang: qhocr wrote no layout document"; exit 1; }
  cp "$page" "$work/ocr/$lang.xml" "$work/side/"
  # No shell between hyperfine and the programs: argument vectors only.
  hyperfine --runs "$runs" --warmup 1 --style none --shell=none --export-json "$work/$lang.json" \
    --command-name pixdoc \
    "$cli convert $page $work/out --two-layer --ocr-lang $code -q --log-dir $logs" \
    --command-name tesseract "tesseract $page $work/tess -l $lang pdf" \
    --command-name qhocr "$read_page" \
    --command-name side \
    "$cli convert $work/side/$lang.tif $work/out --two-layer --ocr-lang $code -q --log-dir $logs" \
    >/dev/null 2>"$work/hyperfine.err" || { cat "$work/hyperfine.err"; exit 1; }
  # The medians become the positional parameters: split on purpose.
  # shellcheck disable=SC2046
  set -- $(median "$work/$lang.json")
  ratio=$(python3 -c "print('%.2f' % ($1 / $2))")
  [ -f "$work/out/$lang.pdf" ] || { echo "$lang: pixdoc wrote no PDF"; exit 1; }
  p_mb=$(peak_mb "$cli" convert "$page" "$work/out" --two-layer --ocr-lang "$code" -q --log-dir "$logs")
  # The helper's command line as hyperfine takes it, split at blanks.
  # shellcheck disable=SC2086
  q_mb=$(peak_mb $read_page)
  c_mb=$("$here/own_peak.py" "$cli" convert "$page" "$work/out" --two-layer --ocr-lang "$code" -q \
    --log-dir "$logs")
  t_mb=$(peak_mb tesseract "$page" "$work/tess" -l "$lang" pdf)
  printf '%-8s %9s %11s %6s %9s %8s %7s %8s %7s %9s %8s\n' "$lang" "$1" "$2" "$ratio" \
    "$(cpu_ratio "$work/$lang.json")" "$3" "$4" \
    "$p_mb" "$c_mb" "$q_mb" "$t_mb"
done

# The environment check: a two-layer run of a tiny page whose layout
# document lies beside it (no page recognition) against the plain run of the
# same page; the difference is the check plus an empty text layer. And the
# helper alone on its built-in sample, as the check starts it.
# The tiny page is stored uncompressed so that its PDF is smaller than the
# image: pixdoc-cli ends with 1 when a PDF comes out larger ("unqualified").
tiny=$work/tiny/tiny.tif
convert -size 400x200 xc:white -type bilevel -compress none -units PixelsPerInch -density 300 "$tiny"
"$qhocr" "$tiny" "$work/ocr/tiny.txt" 0 0 "$work/ocr/qhocr_temp.tif" 2 0 "第1次尝试--tiny.tif" 1 \
  >/dev/null 2>&1 || true
[ -f "$work/ocr/tiny.xml" ] || { echo "qhocr wrote no layout document for the tiny page"; exit 1; }
cp "$work/ocr/tiny.xml" "$work/tiny/"
hyperfine --runs "$runs" --warmup 1 --style none --shell=none --export-json "$work/check.json" \
  --command-name with-check \
  "$cli convert $tiny $work/out --two-layer --ocr-lang 2 -q --log-dir $logs" \
  --command-name plain "$cli convert $tiny $work/out -q --log-dir $logs" \
  --command-name helper-demo \
  "$qhocr $work/ocr/demo $work/ocr/demo.txt 0 0 $work/ocr/qhocr_temp.tif 0 0 第1次尝试--demo 1" \
  >/dev/null 2>"$work/hyperfine.err" || { cat "$work/hyperfine.err"; exit 1; }
# shellcheck disable=SC2046
set -- $(median "$work/check.json")
d_mb=$(peak_mb "$qhocr" "$work/ocr/demo" "$work/ocr/demo.txt" 0 0 "$work/ocr/qhocr_temp.tif" 0 0 \
  第1次尝试--demo 1)
echo
echo "environment check: two-layer run of a tiny page with its side file $1 s, plain run $2 s," \
  "difference $(python3 -c "print('%.2f' % ($1 - $2))") s; the helper on its sample alone $3 s," \
  "$d_mb MB"
