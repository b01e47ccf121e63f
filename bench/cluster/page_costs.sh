#!/bin/sh
# Per-page costs that the model of a large run (docs/scale.md) is built on,
# each a whole process on one core (taskset -c 0), median of RUNS:
#   - pixdoc-cli convert of a black-and-white A4 text page at 300 dpi (Group 4 TIFF);
#   - pixdoc-cli convert of a colour A4 page at 300 dpi (JPEG: the same text on
#     a tinted, noisy background, as a colour scan of a letter);
#   - the OCR of a page: tesseract PAGE out -l eng pdf and -l chi_sim pdf with
#     one thread (OMP_THREAD_LIMIT=1), on the black-and-white and the colour page.
# For each: CPU seconds (user + system), wall seconds and peak memory, plus the
# bytes read and written, which the file-server part of the model needs.
#
#   bench/cluster/page_costs.sh [BUILD_DIR] [RUNS]     (defaults: build, 5)
#
# CPU seconds are the figure to use on a shared machine: wall time grows with
# whatever else runs there, CPU time much less.
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-5}
cli="$(cd "$build" && pwd)/bin/pixdoc-cli"
[ -x "$cli" ] || { echo "build pixdoc-cli first: cmake --build $build --target pixdoc-cli" >&2; exit 1; }
for tool in convert tesseract taskset /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup-deps)" >&2; exit 1; }
done
export OMP_THREAD_LIMIT=1

work=$(mktemp -d /tmp/pixdoc_page_costs.XXXXXX)
trap 'rm -rf "$work"' EXIT

bench/ocr/make_pages.sh "$work/pages" a4 >/dev/null
cp "$work/pages/eng.tif" "$work/bw.tif"
cp "$work/pages/chi_sim.tif" "$work/bw_zh.tif"
# The English page's text, multiplied onto a tinted background with noise.
convert -size 2480x3508 "gradient:rgb(250,235,200)-rgb(215,225,245)" +noise Gaussian \
  "$work/pages/eng.tif" -compose multiply -composite -units PixelsPerInch -density 300 \
  -quality 85 "$work/colour.jpg"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# measure NAME OUTPUT-FILE COMMAND...: runs COMMAND on core 0 RUNS times and
# prints the medians and the sizes of the input ($input) and output.
measure() {
  name=$1 output=$2
  shift 2
  : >"$work/cpu" && : >"$work/wall" && : >"$work/rss"
  i=0
  while [ "$i" -lt "$runs" ]; do
    rm -rf "$work/out"
    mkdir -p "$work/out"
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" taskset -c 0 "$@" >/dev/null 2>"$work/err" ||
      { cat "$work/err" >&2; exit 1; }
    read -r wall user sys rss <"$work/time"
    echo "$user $sys" | awk '{ print $1 + $2 }' >>"$work/cpu"
    echo "$wall" >>"$work/wall"
    echo "$rss" >>"$work/rss"
    i=$((i + 1))
  done
  printf '%-34s cpu %6.2f s  wall %6.2f s  peak %6d KiB  read %8d B  written %8d B\n' "$name" \
    "$(median <"$work/cpu")" "$(median <"$work/wall")" "$(median <"$work/rss")" \
    "$(stat -c %s "$input")" "$(stat -c %s "$output")"
}

echo "median of $runs runs, one core, OMP_THREAD_LIMIT=1"
input="$work/bw.tif"
measure "pixdoc-cli bw A4 300 dpi" "$work/out/bw.pdf" \
  "$cli" convert "$input" "$work/out" --quiet --log-dir "$work/logs"
input="$work/colour.jpg"
measure "pixdoc-cli colour A4 300 dpi" "$work/out/colour.pdf" \
  "$cli" convert "$input" "$work/out" --quiet --log-dir "$work/logs"
for page in bw.tif:eng bw_zh.tif:chi_sim colour.jpg:eng; do
  input="$work/${page%%:*}"
  lang=${page##*:}
  measure "tesseract -l $lang pdf, ${page%%:*}" "$work/out/page.pdf" \
    tesseract "$input" "$work/out/page" -l "$lang" pdf
done
