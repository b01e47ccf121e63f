#!/bin/sh
# Two-layer folder runs per language, against the tesseract command page by
# page and against OCRmyPDF. For each language, a folder of 10 A4 text
# pages at 300 dpi (bench/ocr/make_pages.sh, the same page ten times):
#   -j 1 and -j 2   pixdoc-cli convert FOLDER OUT --two-layer --ocr-lang N
#   tesseract       tesseract page.tif out -l LANG pdf, one page after another
#   ocrmypdf        ocrmypdf --jobs 2 -l LANG --output-type pdf --optimize 0
#                   on the ten pages made into one PDF (img2pdf), its
#                   lightest settings
# hyperfine medians, side by side in one run, and the ratios the targets are
# stated in: -j 1 / tesseract (and the ratio of their CPU times, user +
# system, steadier when other work loads the machine), -j 1 / -j 2, and the
# throughput of -j 2 against ocrmypdf (ocrmypdf_s / j2_s). Recall: the true words found by
# pdftotext in the -j 1 PDFs (bench/ocr/recall.py, averaged over the pages).
# Peak memory: the sum of VmRSS over the run's process group (the run, its
# workers and their OCR helpers), sampled every 20 ms, for -j 1 and -j 2.
# Every recogniser runs on one thread. The runs share one deployment folder,
# as the runs of one installation do.
# Usage: bench/run/ocr_throughput.sh [BUILD_DIR] [languages]
# BENCH_RUNS: hyperfine runs of each (default 2).
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build}
languages=${2:-"eng fra rus chi_sim chi_tra kor jpn"}
. bench/run/common.sh
need_tools convert hyperfine python3 tesseract ocrmypdf img2pdf pdftotext

work=$(mktemp -d /tmp/pixdoc-bench-ocr-throughput.XXXXXX)
trap 'rm -rf "$work"' EXIT
export OMP_THREAD_LIMIT=1
export QHSOFT_HOME="$work/home"
export XDG_STATE_HOME="$work/state"

bench/ocr/make_pages.sh "$work/rendered" a4 >/dev/null

. bench/ocr/language_code.sh

peak_tree_kb() {  # folder code jobs
  rm -rf "$work/out"
  python3 - "$cli" "$1" "$work/out" "$work/logs" "$2" "$3" <<'PY'
import os, subprocess, sys, time
cli, src, out, logs, code, jobs = sys.argv[1:]
run = subprocess.Popen([cli, "convert", src, out, "--two-layer", "--ocr-lang", code, "-j", jobs,
                        "--quiet", "--log-dir", logs],
                       stdout=subprocess.DEVNULL, start_new_session=True)
peak = 0
while run.poll() is None:
    total = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.getpgid(int(pid)) != run.pid:
                continue
            with open(f"/proc/{pid}/status") as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except (OSError, ProcessLookupError):
            pass
    peak = max(peak, total)
    time.sleep(0.02)
print(peak)
PY
}

printf '%-8s %6s %6s %7s %9s %7s %8s %8s %8s %9s %7s %8s %8s %6s\n' language j1_s j2_s tess_s \
  ocrmypdf_s j1/tess cpu_j1/t j1/j2 ocrm/j2 recall_j1 recall_t j1_MB j2_MB j2/j1
for lang in $languages; do
  code=$(code_of "$lang")
  mkdir -p "$work/$lang"
  i=1
  while [ $i -le 10 ]; do
    cp "$work/rendered/$lang.tif" "$work/$lang/page$i.tif"
    i=$((i + 1))
  done
  img2pdf -o "$work/$lang.pdf" "$work/$lang"/page*.tif
  hyperfine -i --runs "${BENCH_RUNS:-2}" --warmup 1 --export-json "$work/$lang.json" \
    --prepare "rm -rf '$work/out'" \
    -n "$lang -j 1" "'$cli' convert '$work/$lang' '$work/out' --two-layer --ocr-lang $code -j 1 --quiet --log-dir '$work/logs'" \
    -n "$lang -j 2" "'$cli' convert '$work/$lang' '$work/out' --two-layer --ocr-lang $code -j 2 --quiet --log-dir '$work/logs'" \
    -n "$lang tesseract" "for p in '$work/$lang'/*.tif; do tesseract \$p '$work/tess' -l $lang pdf 2>/dev/null; done" \
    -n "$lang ocrmypdf" "ocrmypdf --jobs 2 -l $lang --output-type pdf --optimize 0 -q '$work/$lang.pdf' '$work/ocrmypdf.pdf'" \
    >/dev/null 2>&1
  # Recall of the -j 1 PDFs and of the tesseract command's.
  rm -rf "$work/out"
  "$cli" convert "$work/$lang" "$work/out" --two-layer --ocr-lang "$code" -j 1 --quiet \
    --log-dir "$work/logs" >/dev/null 2>&1 || true
  recall_p=$(for f in "$work/out"/*.pdf; do
    pdftotext -enc UTF-8 "$f" "$work/found.txt"
    python3 bench/ocr/recall.py "$lang" "$work/rendered/$lang.txt" "$work/found.txt"
  done | python3 -c 'import sys; v = [float(x) for x in sys.stdin]; print("%.1f" % (sum(v) / len(v)) if v else "-")')
  tesseract "$work/$lang/page1.tif" "$work/tess" -l "$lang" pdf >/dev/null 2>&1
  pdftotext -enc UTF-8 "$work/tess.pdf" "$work/found.txt"
  recall_t=$(python3 bench/ocr/recall.py "$lang" "$work/rendered/$lang.txt" "$work/found.txt")
  m1=$(peak_tree_kb "$work/$lang" "$code" 1)
  m2=$(peak_tree_kb "$work/$lang" "$code" 2)
  python3 - "$work/$lang.json" "$lang" "$recall_p" "$recall_t" "$m1" "$m2" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
one, two, tess, ocrm = (r["median"] for r in results)
cpu = lambda r: r["user"] + r["system"]
cpu_ratio = cpu(results[0]) / cpu(results[2])
lang, rp, rt, m1, m2 = sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), int(sys.argv[6])
print(f"{lang:8} {one:6.1f} {two:6.1f} {tess:7.1f} {ocrm:9.1f} {one / tess:7.2f} {cpu_ratio:8.2f} {one / two:8.2f} "
      f"{ocrm / two:8.2f} {rp:>9} {rt:>7} {m1 // 1024:8} {m2 // 1024:8} {m2 / m1:6.2f}")
PY
done
