#!/bin/sh
# The cost and the content of the text files beside two-layer PDFs
# (--text-outputs alto,hocr,txt), on the A4 pages of make_pages.sh:
# 1. time: pixdoc-cli on a folder of every language's page with and without
#    the three files, timed in turn with hyperfine; medians and their ratio.
#    The same with each page's layout document beside it (nothing
#    recognised), where the writers' own cost is not hidden by recognition.
# 2. bytes per page of each file, against the PDF.
# 3. side by side with `tesseract page.tif out -l LANG alto hocr txt` on the
#    same page: recall of the true text in each plain text (recall.py),
#    blanks between CJK characters (cjk_spaces.py), words per line and
#    words in the ALTO file.
# 4. instructions (callgrind, which counts them the same however loaded the
#    machine is) of the run with the layout document beside the page, with
#    and without the files, every process of the run included: the
#    difference is what writing the three files costs a page.
#   bench/ocr/text_outputs.sh [build folder] [runs (default 5)] [languages] [parts (default "1 2 3 4")]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
runs=${2:-5}
languages=${3:-"eng fra rus chi_sim chi_tra kor jpn"}
parts=${4:-"1 2 3 4"}
has_part() { case " $parts " in *" $1 "*) return 0 ;; esac; return 1; }
for tool in hyperfine tesseract convert python3 valgrind; do
  command -v $tool >/dev/null || { echo "missing $tool (scripts/setup-deps)"; exit 1; }
done
cli=$build/bin/pixdoc-cli
qhocr=$build/bin/qhocr
{ [ -x "$cli" ] && [ -x "$qhocr" ]; } || { echo "build pixdoc-cli and qhocr first ($build/bin)"; exit 1; }

export OMP_THREAD_LIMIT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Nothing of these runs may reach the user's deployment or logs.
export QHSOFT_HOME="$work/qhsoft"
logs=$work/logs
mkdir -p "$work/pages" "$work/truth" "$work/side" "$work/ocr" "$logs"
"$here/make_pages.sh" "$work/pages" a4
mv "$work/pages/"*.txt "$work/truth/"
. "$here/language_code.sh"
median() { python3 -c 'import json,sys; r = json.load(open(sys.argv[1]))["results"]; print(" ".join("%.3f" % x["median"] for x in r))' "$1"; }

# One folder per language (a run has one language), every page recognised;
# and a copy with the helper's layout document beside each page.
for lang in $languages; do
  mkdir -p "$work/pages/$lang" "$work/side/$lang"
  mv "$work/pages/$lang.tif" "$work/pages/$lang/"
  code=$(code_of $lang)
  "$qhocr" "$work/pages/$lang/$lang.tif" "$work/ocr/$lang.txt" 0 0 "$work/ocr/qhocr_temp.tif" \
    "$code" 0 "第1次尝试--$lang.tif" 1 >/dev/null 2>&1 || true
  cp "$work/pages/$lang/$lang.tif" "$work/ocr/$lang.xml" "$work/side/$lang/"
done

if has_part 1; then
echo "1. time per page (A4, 300 dpi, one thread), median of $runs runs, seconds"
printf '%-8s %9s %9s %7s   %9s %9s %7s\n' language ocr_plain ocr_files ratio side_plain side_files ratio
for lang in $languages; do
  code=$(code_of $lang)
  run() { echo "$cli convert $1 $work/$2 --two-layer --ocr-lang $code -q --log-dir $logs $3"; }
  hyperfine --runs "$runs" --warmup 1 --style none --shell=none --export-json "$work/$lang.json" \
    --command-name plain "$(run "$work/pages/$lang" plain "")" \
    --command-name files "$(run "$work/pages/$lang" files "--text-outputs alto,hocr,txt")" \
    --command-name side-plain "$(run "$work/side/$lang" side_plain "--masks *.tif")" \
    --command-name side-files \
    "$(run "$work/side/$lang" side_files "--masks *.tif --text-outputs alto,hocr,txt")" \
    >/dev/null 2>"$work/hyperfine.err" || { cat "$work/hyperfine.err"; exit 1; }
  # shellcheck disable=SC2046
  set -- $(median "$work/$lang.json")
  printf '%-8s %9s %9s %7s   %9s %9s %7s\n' "$lang" "$1" "$2" \
    "$(python3 -c "print('%.3f' % ($2 / $1))")" "$3" "$4" \
    "$(python3 -c "print('%.3f' % ($4 / $3))")"
done

fi

# Parts 2 and 3 read the files of part 1's runs; without part 1, one run.
if ! has_part 1; then
  for lang in $languages; do
    "$cli" convert "$work/pages/$lang" "$work/files" --two-layer --ocr-lang "$(code_of $lang)" -q \
      --log-dir "$logs" --text-outputs alto,hocr,txt >/dev/null 2>&1 || true
  done
fi

if has_part 2; then
echo
echo "2. bytes per page"
printf '%-8s %8s %9s %8s %7s\n' language pdf alto.xml hocr txt
for lang in $languages; do
  f=$work/files/$lang
  printf '%-8s %8s %9s %8s %7s\n' "$lang" "$(stat -c %s "$f.pdf")" "$(stat -c %s "$f.alto.xml")" \
    "$(stat -c %s "$f.hocr")" "$(stat -c %s "$f.txt")"
done

fi

if has_part 3; then
echo
echo "3. pixdoc against tesseract page.tif out -l LANG alto hocr txt"
printf '%-8s %-9s %7s %12s %11s %11s\n' language program recall cjk_blanks words/line alto_words
for lang in $languages; do
  tesseract "$work/pages/$lang/$lang.tif" "$work/tess_$lang" -l "$lang" alto hocr txt \
    >/dev/null 2>&1
  for program in pixdoc tesseract; do
    if [ $program = pixdoc ]; then
      txt=$work/files/$lang.txt; alto=$work/files/$lang.alto.xml
    else
      txt=$work/tess_$lang.txt; alto=$work/tess_$lang.xml
    fi
    recall=$(python3 "$here/recall.py" "$lang" "$work/truth/$lang.txt" "$txt")
    blanks=$(python3 "$here/cjk_spaces.py" "$txt")
    per_line=$(python3 - "$alto" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
lines = [e for e in root.iter() if e.tag.endswith("}TextLine")]
words = [e for e in root.iter() if e.tag.endswith("}String")]
print("%.1f %d" % (len(words) / max(1, len(lines)), len(words)))
PY
)
    # shellcheck disable=SC2086
    printf '%-8s %-9s %6s%% %12s %11s %11s\n' "$lang" "$program" "$recall" "$blanks" $per_line
  done
done
fi

if has_part 4; then
echo
echo "4. instructions of the run with the page's layout document beside it, millions (callgrind)"
printf '%-8s %9s %9s %9s\n' language plain files extra
total_of() { # folder of callgrind files: their instructions summed, in millions
  python3 - "$1" <<'PY'
import glob, os, sys
total = 0
for path in glob.glob(os.path.join(sys.argv[1], "callgrind.out.*")):
    for line in open(path, encoding="utf-8", errors="replace"):
        if line.startswith(("summary:", "totals:")):
            total += int(line.split()[1])
            break
print("%.1f" % (total / 1e6))
PY
}
for lang in $languages; do
  code=$(code_of $lang)
  for kind in plain files; do
    extra=""
    [ $kind = files ] && extra="--text-outputs alto,hocr,txt"
    rm -rf "$work/cg-$kind"
    mkdir -p "$work/cg-$kind"
    # shellcheck disable=SC2086
    (cd "$work/cg-$kind" && valgrind -q --tool=callgrind --trace-children=yes "$cli" convert -q \
      -j 1 "$work/side/$lang" "$work/cg_out_$kind" --masks '*.tif' --two-layer --ocr-lang "$code" \
      --log-dir "$logs" $extra >/dev/null 2>&1) || true
  done
  plain=$(total_of "$work/cg-plain")
  files=$(total_of "$work/cg-files")
  printf '%-8s %9s %9s %9s\n' "$lang" "$plain" "$files" \
    "$(python3 -c "print('%.1f' % ($files - $plain))")"
done
fi
