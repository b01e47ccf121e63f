#!/bin/sh
# JBIG2 encoder benchmark on the three A4 pages of jbig2-pages.sh (en, zh,
# en_scan): bytes, median time, largest piece of (decoded XOR source) and
# peak memory per page and threshold ("diff": differing pixels, "largest":
# largest 8-connected piece of them), with ratios to the reference encoder
# (jbig2enc 0.31, -s -t 0.85: en 6633, zh 28103, en_scan 6914 bytes;
# 32-56 ms per page).
#
# usage: bench/jbig2/run.sh [BUILD_DIR] [PAGES_DIR]
# The pages are made once by the shared page script ($JBIG2_PAGES_SCRIPT,
# default ../shared/bench/jbig2-pages.sh beside the repository).
#   BUILD_DIR  build tree with bin/jbig2 and bench/jbig2_xor_diff (default: build)
#   PAGES_DIR  cache of the generated pages (default: /tmp/jbig2-bench-pages)
# Needs: jbig2dec, hyperfine, GNU time, python3; ImageMagick for the pages;
# mutool (optional) to check each stream inside a PDF (jb2_to_pdf.py).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
RUNS=${RUNS:-15}
NEEDS="jbig2dec hyperfine python3 /usr/bin/time"
. "$HERE/common.sh"

ref_size() { case $1 in en) echo 6633 ;; zh) echo 28103 ;; en_scan) echo 6914 ;; esac; }

median_ms() { # command...
  # -N splits the one command string on blanks (no shell); paths must have none.
  hyperfine -N --warmup 2 --runs "$RUNS" --export-json "$WORK/h.json" --output=null "$*" >/dev/null 2>&1
  # median wall time, and mean processor time (user + system), which stays
  # meaningful when other work shares the machine
  python3 -c "import json;r=json.load(open('$WORK/h.json'))['results'][0];print('%.1f %.1f'%(r['median']*1000,(r['user']+r['system'])*1000))"
}

peak_kb() { # command...
  /usr/bin/time -f %M -o "$WORK/mem" "$@" >/dev/null 2>&1
  cat "$WORK/mem"
}

printf '%-8s %-8s %8s %7s %8s %8s %8s %9s %10s %7s\n' page mode bytes ratio wall_ms cpu_ms diff largest peak_KB mupdf
mupdf_bad=0; worst_ratio=0; worst_piece=0; worst_ms=0; worst_cpu=0; worst_kb=0
for page in en zh en_scan; do
  src=$PAGES/pages/$page.bmp
  ref=$(ref_size $page)
  for mode in generic 0.4 0.5 0.6 0.7 0.8 0.85 0.9; do
    if [ $mode = generic ]; then set -- "$ENC" "$src"; else set -- "$ENC" -s -t $mode "$src"; fi
    "$@" > "$WORK/out.jb2"
    bytes=$(stat -c %s "$WORK/out.jb2")
    jbig2dec -q -o "$WORK/out.pbm" "$WORK/out.jb2"
    set -- $("$DIFF" "$src" "$WORK/out.pbm") ; total=$1; piece=$2
    # The same stream inside a PDF, rendered by mupdf, must match jbig2dec.
    mupdf=-
    if command -v mutool >/dev/null 2>&1; then
      python3 "$HERE/jb2_to_pdf.py" "$WORK/out.jb2" "$WORK/out.pdf"
      mutool draw -q -r 72 -c gray -o "$WORK/out.pgm" "$WORK/out.pdf" 2>/dev/null
      set -- $("$DIFF" "$WORK/out.pbm" "$WORK/out.pgm")
      if [ "$1" = 0 ]; then mupdf=same; else mupdf=DIFFERS; mupdf_bad=1; fi
    fi
    if [ $mode = generic ]; then set -- "$ENC" "$src"; else set -- "$ENC" -s -t $mode "$src"; fi
    set -- $(median_ms "$@"); ms=$1; cpu=$2
    if [ $mode = generic ]; then set -- "$ENC" "$src"; else set -- "$ENC" -s -t $mode "$src"; fi
    kb=$(peak_kb "$@")
    ratio=$(python3 -c "print('%.3f'%($bytes/$ref))")
    printf '%-8s %-8s %8d %7s %8s %8s %8d %9d %10d %7s\n' $page $mode $bytes $ratio $ms $cpu $total $piece $kb $mupdf
    if [ $mode != generic ]; then
      worst_ratio=$(python3 -c "print(max($worst_ratio,$ratio))")
      worst_ms=$(python3 -c "print(max($worst_ms,$ms))")
      worst_cpu=$(python3 -c "print(max($worst_cpu,$cpu))")
      [ $piece -gt $worst_piece ] && worst_piece=$piece
    elif [ $total -ne 0 ]; then
      echo "generic mode is not lossless on $page" >&2
    fi
    [ $kb -gt $worst_kb ] && worst_kb=$kb
  done
done
echo
echo "symbol mode, all pages and thresholds: worst size ratio to reference -t 0.85 = $worst_ratio (limit 1.05),"
echo "largest diff piece = $worst_piece px (limit 20), slowest median = $worst_ms ms wall,"
echo "$worst_cpu ms processor time (limit ~80; load average now: $(cut -d' ' -f1 /proc/loadavg)),"
echo "peak memory = $worst_kb KB (limit 65536)"
[ $mupdf_bad = 0 ] || echo "mupdf renders some stream differently from jbig2dec" >&2
