#!/bin/sh
# Pages turned by 90, 180 and 270 degrees against the same pages upright:
# the recall of pixdoc's two-layer PDF, of `tesseract page.tif out -l LANG
# pdf` and of `ocrmypdf --rotate-pages`, each by pdftotext (recall.py), and
# the rotation each PDF shows its page with. Then the pages that must not be
# turned (blank, photograph, noise, a landscape page of text, one word), and
# the cost of reading a page's orientation as a share of recognising it.
#   bench/ocr/orientation.sh [build folder] [languages] [runs]
# Languages: eng fra rus chi_sim chi_tra kor jpn (the default: all), A4 at
# 300 dpi from make_pages.sh. Runs: how often each page's orientation and
# recognition are timed in-process by bin/orientation_page (median).
# PEERS (environment): the languages the peers are run for (default: all);
# the others show "-" in the peers' columns.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
langs=${2:-"eng fra rus chi_sim chi_tra kor jpn"}
runs=${3:-3}
peers=${PEERS-$langs}
for tool in tesseract ocrmypdf pdftotext pdfinfo python3 convert; do
  command -v $tool >/dev/null || { echo "missing $tool (scripts/setup-deps)"; exit 1; }
done
cli=$build/bin/pixdoc-cli
probe=$build/bin/orientation_page
{ [ -x "$cli" ] && [ -x "$probe" ]; } || { echo "build pixdoc-cli and orientation_page first"; exit 1; }

export OMP_THREAD_LIMIT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QHSOFT_HOME="$work/qhsoft"
mkdir -p "$work/pages" "$work/logs"
"$here/make_pages.sh" "$work/pages" a4

. "$here/language_code.sh"
id_of() {
  case $1 in
    chi_sim) echo 2052 ;; chi_tra) echo 1028 ;; eng) echo 9 ;; kor) echo 18 ;;
    jpn) echo 17 ;; rus) echo 25 ;; fra) echo 12 ;;
  esac
}
rotation_of() { pdfinfo "$1" 2>/dev/null | sed -n 's/^Page rot: *//p'; }
recall_of() {  # LANG TRUTH PDF
  if [ -f "$3" ]; then
    pdftotext -enc UTF-8 "$3" "$3.txt" 2>/dev/null
    python3 "$here/recall.py" "$1" "$2" "$3.txt"
  else
    echo "-"
  fi
}

echo "Recall by pdftotext, and the rotation the PDF shows the page with"
printf '%-8s %4s | %7s %4s | %7s %4s | %7s %4s\n' language turn pixdoc rot tess rot ocrmypdf rot
for lang in $langs; do
  dir=$work/$lang
  mkdir -p "$dir/in" "$dir/pixdoc" "$dir/tess" "$dir/ocrmypdf"
  for turn in 0 90 180 270; do
    convert "$work/pages/$lang.tif" -rotate $turn -compress group4 "$dir/in/r$turn.tif"
  done
  "$cli" convert "$dir/in" "$dir/pixdoc" --two-layer --ocr-lang "$(code_of $lang)" -j 1 -q \
    --log-dir "$work/logs" >/dev/null 2>&1 || true
  for turn in 0 90 180 270; do
    page=$dir/in/r$turn.tif
    case " $peers " in
      *" $lang "*)
        tesseract "$page" "$dir/tess/r$turn" -l "$lang" pdf >/dev/null 2>&1 || true
        ocrmypdf -l "$lang" --rotate-pages --image-dpi 300 --output-type pdf --optimize 0 -q \
          "$page" "$dir/ocrmypdf/r$turn.pdf" >/dev/null 2>&1 || true ;;
    esac
    printf '%-8s %4s | %7s %4s | %7s %4s | %7s %4s\n' "$lang" "$turn" \
      "$(recall_of "$lang" "$work/pages/$lang.txt" "$dir/pixdoc/r$turn.pdf")" \
      "$(rotation_of "$dir/pixdoc/r$turn.pdf")" \
      "$(recall_of "$lang" "$work/pages/$lang.txt" "$dir/tess/r$turn.pdf")" \
      "$(rotation_of "$dir/tess/r$turn.pdf")" \
      "$(recall_of "$lang" "$work/pages/$lang.txt" "$dir/ocrmypdf/r$turn.pdf")" \
      "$(rotation_of "$dir/ocrmypdf/r$turn.pdf")"
  done
done

echo
echo "Pages that must stay as they are: the rotation pixdoc shows them with"
mkdir -p "$work/still/in" "$work/still/out"
still=$work/still/in
convert -size 2480x3508 -density 300 xc:white -monochrome -compress group4 "$still/blank.tif"
convert -seed 7 -size 1240x1754 plasma:fractal -blur 0x2 -density 150 "$still/photo.jpg"
convert -seed 11 -size 1240x1754 plasma:fractal -colorspace gray -threshold 50% -type bilevel \
  -density 150 -compress group4 "$still/noise.tif"
convert "$work/pages/eng.tif" -crop 2480x1700+0+0 +repage -background white \
  -gravity northwest -extent 3508x2480 -compress group4 "$still/landscape_eng.tif"
convert "$work/pages/chi_sim.tif" -crop 2480x1700+0+0 +repage -background white \
  -gravity northwest -extent 3508x2480 -compress group4 "$still/landscape_chi_sim.tif"
convert -density 300 -font /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf -pointsize 12 \
  label:Archive -bordercolor white -border 600 -compress group4 "$still/word.tif"
"$cli" convert "$still" "$work/still/out" --two-layer --ocr-lang 2 -j 1 -q \
  --log-dir "$work/logs" >/dev/null 2>&1 || true
for f in "$work/still/out"/*.pdf; do
  printf '%-18s %s\n' "$(basename "$f" .pdf)" "$(rotation_of "$f")"
done

echo
echo "Orientation reading against recognition, in-process, median of $runs (ms)"
printf '%-8s %8s %8s %7s\n' language osd_ms ocr_ms share
for lang in $langs; do
  pages=""
  i=0
  while [ $i -lt "$runs" ]; do pages="$pages $work/$lang/in/r0.tif"; i=$((i + 1)); done
  # shellcheck disable=SC2086
  "$probe" "$(id_of $lang)" $pages | awk -v lang="$lang" '
    { osd[NR] = $8; ocr[NR] = $9 }
    function median(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    END { o = median(osd, NR); r = median(ocr, NR)
          printf "%-8s %8.0f %8.0f %6.1f%%\n", lang, o, r, 100 * o / r }'
done
