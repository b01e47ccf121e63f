#!/bin/sh
# Colour and grey document pages as mixed raster content (--colour-mrc)
# beside the JPEG 2000 route and beside DjVu's coders given the same layers
# (cjb2 for the mask, c44 for the paper and the ink colours, djvumake), on
# the pages of tests/image/document_pages: PDF size, Tesseract's recall on
# 300 dpi mupdf renders (English and Chinese letters), time and peak memory
# per page, and how far poppler's and pdf.js's renders of the layered PDF
# lie from mupdf's (mean absolute difference, in levels of 255). Prints
# per-page figures, then medians and ratios. legibility.py beside this
# script measures recall over more pages, with the spread between them.
#   bench/mrc/run_bench.sh [build folder]   (default: build; needs the
#   benchmarks built: -DPIXDOC_BUILD_BENCH=ON for write_layers)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cli=$build/bin/pixdoc-cli
layers=$(find "$build" -name write_layers -type f -perm -u+x | head -n 1)
[ -x "$cli" ] || { echo "build pixdoc-cli first ($cli)"; exit 1; }
[ -n "$layers" ] || { echo "build write_layers first (-DPIXDOC_BUILD_BENCH=ON)"; exit 1; }
for tool in convert compare mutool pdftoppm tesseract c44 cjb2 djvuextract djvumake python3 node npm; do
  command -v $tool >/dev/null || { echo "missing tool: $tool"; exit 1; }
done
[ -x /usr/bin/time ] || { echo "missing tool: /usr/bin/time"; exit 1; }
pdfjs=$root/bench/ocr/pdfjs
[ -d "$pdfjs/node_modules/pdfjs-dist" ] ||
  (cd "$pdfjs" && npm ci --no-audit --no-fund >/dev/null 2>&1) ||
  { echo "npm ci in $pdfjs failed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QHSOFT_HOME="$work/qhsoft"
# The pages the test build made, or new ones.
if [ -f "$build/tests/document_pages/photo-grey-200.jpg" ]; then
  cp -r "$build/tests/document_pages" "$work/pages"
else
  "$root/tests/image/document_pages/make_document_pages" "$work/pages"
fi
runs=3

# One conversion: prints "seconds peak-KiB bytes" of the median run.
convert_page() { # page route
  for run in $(seq $runs); do
    rm -rf "$work/out"
    # An unqualified PDF (larger than its source) is no failure here.
    # shellcheck disable=SC2046
    /usr/bin/time -q -f "%e %M" -o "$work/time.txt" "$cli" convert -q -j 1 --log-dir "$work/logs" \
      $( [ "$2" = mrc ] && echo --colour-mrc ) "$1" "$work/out" >/dev/null || true
    pdf=$work/out/$(basename "${1%.*}").pdf
    echo "$(cat "$work/time.txt") $(stat -c %s "$pdf")"
  done | sort -n | sed -n "$(((runs + 1) / 2))p"
  cp "$work/out/$(basename "${1%.*}").pdf" "$work/$(basename "${1%.*}").$2.pdf"
}

# DjVu's coding of the layers the mixed raster route separates; prints the
# bytes, or "-" for a page that stays whole.
djvu_page() { # page dpi
  prefix=$work/layers
  rm -f "$prefix"-*
  set -- "$1" "$2" $("$layers" "$1" "$2" "$prefix")
  [ "$3" = layered ] || { echo -; return; }
  dpi=$2 bgred=$4 fgred=$5
  w=$(identify -format %w "$1") h=$(identify -format %h "$1")
  set -- INFO=$w,$h,$dpi
  if [ -f "$prefix-mask.pbm" ]; then
    cjb2 -dpi "$dpi" -lossy "$prefix-mask.pbm" "$prefix-mask.djvu"
    set -- "$@" Sjbz="$prefix-mask.djvu"
    c44 -dpi $((dpi / fgred)) -slice 100 "$prefix-fg.ppm" "$prefix-fg.djvu"
    djvuextract "$prefix-fg.djvu" BG44="$prefix-fg.iw4" >/dev/null 2>&1
    set -- "$@" FG44="$prefix-fg.iw4"
  fi
  c44 -dpi $((dpi / bgred)) -slice 74+13+10 "$prefix-bg.ppm" "$prefix-bg.djvu"
  djvuextract "$prefix-bg.djvu" BG44="$prefix-bg.iw4" >/dev/null 2>&1
  set -- "$@" BG44="$prefix-bg.iw4"
  djvumake "$work/page.djvu" "$@"
  stat -c %s "$work/page.djvu"
}

# Share of the printed words (English) or characters (Chinese) that
# Tesseract finds on a 300 dpi mupdf render of the PDF.
recall() { # pdf truth lang
  mutool draw -q -r 300 -c rgb -o "$work/render.png" "$1" 1 2>/dev/null
  tesseract "$work/render.png" "$work/ocr" -l "$3" >/dev/null 2>&1
  python3 - "$2" "$work/ocr.txt" "$3" <<'PY'
import collections, re, sys
truth, found, lang = open(sys.argv[1]).read(), open(sys.argv[2]).read(), sys.argv[3]
if lang == "eng":
    units = lambda t: re.findall(r"[A-Za-z0-9]+", t)
else:
    units = lambda t: [c for c in t if "\u4e00" <= c <= "\u9fff"]
want, got = collections.Counter(units(truth)), collections.Counter(units(found))
print("%.3f" % (sum(min(n, got[u]) for u, n in want.items()) / max(1, sum(want.values()))))
PY
}

# Mean absolute difference of two renders, in levels of 255.
difference() {
  compare -metric MAE "$1" "$2" null: 2>&1 | sed 's/.*(\(.*\))/\1/' | awk '{printf "%.2f", $1 * 255}'
}

# poppler's and pdf.js's 100 dpi renders against mupdf's.
viewers() { # pdf
  mutool draw -q -r 100 -c rgb -o "$work/mupdf.png" "$1" 1 2>/dev/null
  pdftoppm -r 100 -png -singlefile "$1" "$work/poppler"
  node "$root/bench/mrc/pdfjs_render.mjs" "$1" 100 "$work/pdfjs.png"
  echo "$(difference "$work/mupdf.png" "$work/poppler.png") $(difference "$work/mupdf.png" "$work/pdfjs.png")"
}

printf "page\tjp2_s\tjp2_KiB\tjp2_bytes\tmrc_s\tmrc_KiB\tmrc_bytes\tdjvu_bytes\tlayered\trecall_jp2\trecall_mrc\tpoppler_mae\tpdfjs_mae\n" \
  > "$work/figures.tsv"
for page in "$work"/pages/*.jpg; do
  name=$(basename "$page" .jpg)
  dpi=${name##*-}
  jp2=$(convert_page "$page" jp2)
  mrc=$(convert_page "$page" mrc)
  djvu=$(djvu_page "$page" "$dpi")
  layered=$(grep -c '分层:是' "$work/logs/"*合格* 2>/dev/null | awk -F: '{s+=$NF} END {print (s>0)?"yes":"no"}')
  rj=- rm=-
  case $name in
    letter-en-*-300) rj=$(recall "$work/$name.jp2.pdf" "$work/pages/letter-en.txt" eng)
                     rm=$(recall "$work/$name.mrc.pdf" "$work/pages/letter-en.txt" eng) ;;
    letter-zh-*-300) rj=$(recall "$work/$name.jp2.pdf" "$work/pages/letter-zh.txt" chi_sim)
                     rm=$(recall "$work/$name.mrc.pdf" "$work/pages/letter-zh.txt" chi_sim) ;;
  esac
  # shellcheck disable=SC2086
  set -- $jp2 $mrc $(viewers "$work/$name.mrc.pdf")
  printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n" "$name" "$1" "$2" "$3" "$4" \
    "$5" "$6" "$djvu" "$layered" "$rj" "$rm" "$7" "$8" >> "$work/figures.tsv"
done
column -t -s "$(printf '\t')" "$work/figures.tsv"
python3 - "$work/figures.tsv" <<'PY'
import csv, statistics, sys
rows = list(csv.DictReader(open(sys.argv[1]), delimiter="\t"))
docs = [r for r in rows if not r["page"].startswith("photo")]
def med(values):
    return statistics.median(values) if values else float("nan")
print()
print("document pages: median size MRC / JPEG 2000 route  %.3f" %
      med([int(r["mrc_bytes"]) / int(r["jp2_bytes"]) for r in docs]))
print("document pages: median size DjVu / JPEG 2000 route %.3f" %
      med([int(r["djvu_bytes"]) / int(r["jp2_bytes"]) for r in docs if r["djvu_bytes"] != "-"]))
print("document pages: median size MRC / DjVu             %.3f" %
      med([int(r["mrc_bytes"]) / int(r["djvu_bytes"]) for r in docs if r["djvu_bytes"] != "-"]))
print("all pages: median time MRC / JPEG 2000 route       %.3f" %
      med([float(r["mrc_s"]) / float(r["jp2_s"]) for r in rows]))
a4 = [r for r in rows if r["page"].endswith("-300")]
print("300 dpi pages: median time MRC / JPEG 2000 route   %.3f" %
      med([float(r["mrc_s"]) / float(r["jp2_s"]) for r in a4]))
print("all pages: median peak memory MRC / JPEG 2000      %.3f" %
      med([int(r["mrc_KiB"]) / int(r["jp2_KiB"]) for r in rows]))
print("layered pages: largest difference from mupdf, poppler %.2f, pdf.js %.2f levels" % (
    max(float(r["poppler_mae"]) for r in rows if r["layered"] == "yes"),
    max(float(r["pdfjs_mae"]) for r in rows if r["layered"] == "yes")))
for r in rows:
    if r["recall_jp2"] != "-":
        print("recall %-22s JPEG 2000 %s  MRC %s" % (r["page"], r["recall_jp2"], r["recall_mrc"]))
PY
