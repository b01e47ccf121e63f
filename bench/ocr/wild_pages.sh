#!/bin/sh
# Pages from the wild (tests/data/wild_pages): per page, the text layer of
# pixdoc's two-layer PDF against Tesseract's own plain readings and against
# OCRmyPDF, with the time each takes.
#   bench/ocr/wild_pages.sh [build folder] [all|tune|held|PAGE...]
# all (the default) runs every page of corpus.tsv, tune or held one set,
# PAGE one or more file names of the corpus.
#
# The reference of a page is its true text (truth/, from its source) where
# there is one; elsewhere the better of Tesseract's own plain readings: the
# page read with the language's model and, for chi_sim, chi_tra, jpn and kor,
# with its _vert model, at the page's best turn. The best turn: the page is
# read as scanned; when Tesseract's orientation detection (--psm 0) names a
# turn, the page is read again turned by it (and, for a quarter turn, by the
# opposite quarter too); of all these readings the better is the one with
# more tokens read with confidence 50 or more (wild_score.py score). All
# recalls are of the reference's tokens (recall.py: words, or characters for
# Chinese and Japanese), in percent.
#
# Columns: ref: truth, tess or vert (which reading is the reference; none
# where neither model read a word of the page, and no recall is given);
# turn: the best turn; tess, vert: recall of the model's and the _vert
# model's reading at the best turn; pix_pt, pix_mu: recall of pixdoc's text
# layer in pdftotext and in `mutool draw -F txt`; rot: the /Rotate pixdoc
# gave the page; ocrmy: recall of `ocrmypdf -l LANG --output-type pdf`'s
# text layer in pdftotext (a page with no resolution tag, or one it calls
# not credible, gets --image-dpi 300, as its message asks; fail: it made no
# PDF, as for an image with an alpha channel); t_pix, t_tess, t_ocrmy: seconds
# for pixdoc's conversion, for one plain tesseract reading (language model,
# page as scanned) and for OCRmyPDF. low: LOW where pixdoc's text in both
# extractors is more than 1 point below the better of tess and vert (the
# layer lacks the words), pt where only pdftotext's is (the words are there
# but come out glued or split). The summary gives medians for all pages and for
# the tune and held sets apart; "turned" counts the pages pixdoc turned
# whose best turn is 0, of all such pages.
#
# Every process that recognises runs alone with OMP_THREAD_LIMIT=1; pixdoc
# runs with -j 1, a private QHSOFT_HOME and log folder. Set WILD_ROWS=FILE to
# keep the rows as tab-separated values.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
[ $# -ge 1 ] && shift
corpus=$(cd "$here/../../tests/data/wild_pages" && pwd)
for tool in tesseract pdftotext pdfinfo mutool ocrmypdf python3 convert identify; do
  command -v $tool >/dev/null || { echo "missing $tool (scripts/setup-deps)"; exit 1; }
done
cli=$build/bin/pixdoc-cli
[ -x "$cli" ] || { echo "build pixdoc-cli first ($cli)"; exit 1; }
. "$here/language_code.sh"

export OMP_THREAD_LIMIT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QHSOFT_HOME="$work/qhsoft"
mkdir -p "$work/logs"

# The pages to run, one corpus.tsv row each.
choice=${1:-all}
if [ "$choice" = all ] || [ "$choice" = tune ] || [ "$choice" = held ]; then
  awk -F'\t' -v s="$choice" 'NR > 1 && (s == "all" || $2 == s)' "$corpus/corpus.tsv" >"$work/pages"
else
  : >"$work/pages"
  for page in "$@"; do
    awk -F'\t' -v p="$(basename "$page")" 'NR > 1 && $1 == p' "$corpus/corpus.tsv" >>"$work/pages"
  done
fi
[ -s "$work/pages" ] || { echo "no such pages in $corpus/corpus.tsv: $*"; exit 1; }

now() { date +%s.%N; }
since() { echo "$1 $(now)" | awk '{printf "%.1f", $2 - $1}'; }
recall() {  # FOUND.txt: recall of the reference in it
  if [ "$ref" = /dev/null ]; then echo -
  elif [ -f "$1" ]; then python3 "$here/recall.py" "$lang" "$ref" "$1" || echo -
  else echo -; fi
}

rows=$work/rows.tsv
printf 'page\tset\tlang\tvertical\tref\tbest_turn\ttess\ttess_vert\tpix_pt\tpix_mu\trot\tocrmypdf\tt_pix\tt_tess\tt_ocrmypdf\n' >"$rows"
printf '%-36s %-4s %-7s %-5s %4s %6s %6s %6s %6s %4s %6s %6s %6s %7s %s\n' page set lang ref turn \
  tess vert pix_pt pix_mu rot ocrmy t_pix t_tess t_ocrmy low
while IFS="$(printf '\t')" read -r file set lang vertical _ _ _ truth _; do
  page=$corpus/$file
  name=${file%.*}
  d=$work/$name
  mkdir -p "$d"
  case $lang in chi_sim|chi_tra|jpn|kor) models="$lang ${lang}_vert" ;; *) models=$lang ;; esac

  # Tesseract's plain readings at the turns worth trying.
  rotate=$(tesseract "$page" - --psm 0 </dev/null 2>/dev/null | awk '/^Rotate:/ {print $2}')
  case ${rotate:-0} in
    0) turns=0 ;; 180) turns="0 180" ;; 90) turns="0 90 270" ;; 270) turns="0 270 90" ;; *) turns=0 ;;
  esac
  t_tess=-
  best_score=-1 best_turn=0 best_model=$lang
  for model in $models; do
    for turn in $turns; do
      image=$page
      if [ "$turn" != 0 ]; then
        image=$d/turn$turn.png
        [ -f "$image" ] || convert "${page}[0]" -rotate "$turn" "$image"
      fi
      start=$(now)
      tesseract "$image" "$d/$model.$turn" -l "$model" txt tsv </dev/null >/dev/null 2>&1 || true
      [ "$model.$turn" = "$lang.0" ] && t_tess=$(since "$start")
      s=$(python3 "$here/wild_score.py" score "$lang" "$d/$model.$turn.tsv" 2>/dev/null || echo 0)
      if [ "$s" -gt "$best_score" ]; then
        best_score=$s best_turn=$turn best_model=$model
      fi
    done
  done
  if [ "$truth" != - ]; then
    ref=$corpus/$truth
    refname=truth
  else
    ref=$d/$best_model.$best_turn.txt
    refname=tess
    [ "$best_model" = "$lang" ] || refname=vert
  fi
  tess=- vert=-
  if [ "$(recall "$ref")" = 0.0 ]; then
    # Neither model read a word of the page in any turn: no reference.
    refname=none ref=/dev/null
  else
    tess=$(recall "$d/$lang.$best_turn.txt")
    [ "$models" = "$lang" ] || vert=$(recall "$d/${lang}_vert.$best_turn.txt")
  fi

  # pixdoc's two-layer PDF.
  start=$(now)
  "$cli" convert "$page" "$d/out" --two-layer --ocr-lang "$(code_of "$lang")" -j 1 -q \
    --log-dir "$work/logs" </dev/null >/dev/null 2>&1 || true
  t_pix=$(since "$start")
  pdf=$d/out/$name.pdf
  pix_pt=- pix_mu=- rot=-
  if [ -f "$pdf" ]; then
    pdftotext -enc UTF-8 "$pdf" "$d/pix.pt.txt" 2>/dev/null || true
    mutool draw -q -F txt -o "$d/pix.mu.txt" "$pdf" 2>/dev/null || true
    pix_pt=$(recall "$d/pix.pt.txt")
    pix_mu=$(recall "$d/pix.mu.txt")
    rot=$(pdfinfo "$pdf" 2>/dev/null | awk '/^Page rot:/ {print $3}')
  fi

  # OCRmyPDF as a user would run it.
  dpi=
  [ "$(identify -format '%U' "${page}[0]" 2>/dev/null)" = Undefined ] && dpi=300
  ocrmy=fail
  for _ in 1 2; do
    start=$(now)
    if ocrmypdf -q -l "$lang" --output-type pdf --jobs 1 ${dpi:+--image-dpi "$dpi"} \
        "$page" "$d/ocrmypdf.pdf" </dev/null >/dev/null 2>"$d/ocrmypdf.err"; then
      pdftotext -enc UTF-8 "$d/ocrmypdf.pdf" "$d/ocrmypdf.txt" 2>/dev/null || true
      ocrmy=$(recall "$d/ocrmypdf.txt")
      break
    fi
    # A resolution tag it finds not credible: told 300 dpi, as its message asks.
    grep -q DpiError "$d/ocrmypdf.err" && [ -z "$dpi" ] || break
    dpi=300
  done
  t_ocrmy=$(since "$start")

  low=$(echo "$tess $vert $pix_pt $pix_mu" | awk '{b = ($1 == "-") ? -1 : $1; if ($2 != "-" && $2 > b) b = $2;
    pt = b >= 0 && ($3 == "-" || $3 < b - 1.0); mu = b >= 0 && ($4 == "-" || $4 < b - 1.0);
    if (pt && mu) print "LOW"; else if (pt) print "pt"}')
  printf '%-36s %-4s %-7s %-5s %4s %6s %6s %6s %6s %4s %6s %6s %6s %7s %s\n' "$file" "$set" "$lang" \
    "$refname" "$best_turn" "$tess" "$vert" "$pix_pt" "$pix_mu" "${rot:--}" "$ocrmy" "$t_pix" \
    "$t_tess" "$t_ocrmy" "$low"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$file" "$set" "$lang" \
    "$vertical" "$refname" "$best_turn" "$tess" "$vert" "$pix_pt" "$pix_mu" "${rot:--}" "$ocrmy" \
    "$t_pix" "$t_tess" "$t_ocrmy" >>"$rows"
done <"$work/pages"

echo
python3 "$here/wild_score.py" summary "$rows"
[ -z "${WILD_ROWS:-}" ] || cp "$rows" "$WILD_ROWS"
