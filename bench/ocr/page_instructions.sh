#!/bin/sh
# Instructions (valgrind's callgrind, which counts them the same however
# loaded the machine is) of a two-layer A4 page (300 dpi, black and white,
# make_pages.sh) for every language (or those named):
#   pixdoc-cli convert page.tif OUT --two-layer --ocr-lang N
# with every process it starts (the OCR helper, the JBIG2 encoder), against
#   tesseract page.tif out -l LANG pdf
# both with OMP_THREAD_LIMIT=1. Prints the instructions in millions of the
# run's own process (cli), the helper (qhocr), the encoder (jbig2), their
# sum and tesseract's, and the ratio of the sums. A warm-up run first, so
# the OCR check is remembered, as for every run of an installation after
# its first. Each page takes minutes under callgrind.
#   bench/ocr/page_instructions.sh [build folder] [languages]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
languages=${2:-"eng fra rus chi_sim chi_tra kor jpn"}
for tool in valgrind tesseract convert python3; do
  command -v $tool >/dev/null || { echo "missing $tool (scripts/setup-deps)"; exit 1; }
done
cli=$build/bin/pixdoc-cli
[ -x "$cli" ] || { echo "build pixdoc-cli first ($build/bin)"; exit 1; }

export OMP_THREAD_LIMIT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QHSOFT_HOME="$work/qhsoft"
mkdir -p "$work/pages" "$work/logs"
"$here/make_pages.sh" "$work/pages" a4 >/dev/null
rm -f "$work/pages/"*.txt

. "$here/language_code.sh"

# The instructions of each callgrind file in FOLDER, summed by the program
# each was of: "cli qhocr jbig2" in millions.
by_program() {
  python3 - "$1" <<'EOF'
import glob, os, sys
sums = {"cli": 0, "qhocr": 0, "jbig2": 0}
for path in glob.glob(os.path.join(sys.argv[1], "callgrind.out.*")):
    program, total = "", 0
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("cmd:"):
                program = os.path.basename(line.split()[1])
            elif line.startswith("summary:") or line.startswith("totals:"):
                total = int(line.split()[1])
    key = {"pixdoc-cli": "cli", "qhocr": "qhocr", "jbig2": "jbig2"}.get(program)
    if key:
        sums[key] += total
print(" ".join("%.0f" % (sums[k] / 1e6) for k in ("cli", "qhocr", "jbig2")))
EOF
}

total_of() { # callgrind file: its instructions in millions
  python3 -c 'import sys
for line in open(sys.argv[1]):
    if line.startswith(("summary:", "totals:")):
        print("%.0f" % (int(line.split()[1]) / 1e6)); break' "$1"
}

echo "A4 page, 300 dpi, one thread; instructions in millions (callgrind)"
printf '%-8s %9s %9s %7s %9s %11s %6s\n' language cli qhocr jbig2 pixdoc tesseract ratio
for lang in $languages; do
  page=$work/pages/$lang.tif
  code=$(code_of "$lang")
  "$cli" convert -q -j 1 --two-layer --ocr-lang "$code" --log-dir "$work/logs" "$page" \
    "$work/warm" >/dev/null 2>&1 || true
  rm -rf "$work/cg-$lang" "$work/tess-$lang"
  mkdir -p "$work/cg-$lang" "$work/tess-$lang"
  (cd "$work/cg-$lang" && valgrind -q --tool=callgrind --trace-children=yes "$cli" convert -q -j 1 \
    --two-layer --ocr-lang "$code" --log-dir "$work/logs" "$page" "$work/out-$lang" \
    >/dev/null 2>&1) || true
  [ -f "$work/out-$lang/$lang.pdf" ] || { echo "$lang: pixdoc wrote no PDF"; exit 1; }
  (cd "$work/tess-$lang" && valgrind -q --tool=callgrind --callgrind-out-file=tess.out \
    tesseract "$page" "$work/tess-$lang/out" -l "$lang" pdf >/dev/null 2>&1)
  # The three counts become the positional parameters: split on purpose.
  # shellcheck disable=SC2046
  set -- $(by_program "$work/cg-$lang")
  sum=$(($1 + $2 + $3))
  tess=$(total_of "$work/tess-$lang/tess.out")
  printf '%-8s %9s %9s %7s %9s %11s %6s\n' "$lang" "$1" "$2" "$3" "$sum" "$tess" \
    "$(python3 -c "print('%.3f' % ($sum / $tess))")"
done
