#!/bin/sh
# Bytes per page of symbol mode at thresholds 0.4005, 0.6 and 0.85 with the
# largest piece of (decoded XOR source), beside lossless generic coding and
# CCITT G4 TIFF, on the shared pages (jbig2-pages.sh) and the
# printed-and-scanned pages (make_scans.sh). With BEFORE set to another
# encoder binary, its symbol-mode bytes are printed beside ours. The last
# columns are the median wall and processor time of symbol mode at 0.85
# (hyperfine) and its peak memory.
#
# usage: bench/jbig2/sizes.sh [BUILD_DIR] [PAGES_DIR]
# Needs: jbig2dec, hyperfine, GNU time, ImageMagick 6 and the Debian fonts
# for the pages.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
NEEDS="jbig2dec hyperfine python3 /usr/bin/time"
. "$HERE/common.sh"
[ -f "$PAGES/scans/copy300.bmp" ] || sh "$HERE/make_scans.sh" "$PAGES" "$PAGES/pages" >/dev/null

RUNS=${RUNS:-11}
timing() { # source -> "wall_ms cpu_ms peak_KB" of symbol mode at 0.85
  hyperfine -N --warmup 2 --runs "$RUNS" --export-json "$WORK/h.json" --output=null \
    "$ENC -s -t 0.85 $1" >/dev/null 2>&1
  /usr/bin/time -f %M -o "$WORK/mem" "$ENC" -s -t 0.85 "$1" >/dev/null 2>&1
  python3 -c "import json;r=json.load(open('$WORK/h.json'))['results'][0];print('%.1f %.1f'%(r['median']*1000,(r['user']+r['system'])*1000), open('$WORK/mem').read().strip())"
}

symbol() { # encoder threshold source -> "bytes largest"
  "$1" -s -t "$2" "$3" > "$WORK/s.jb2"
  jbig2dec -q -o "$WORK/s.pbm" "$WORK/s.jb2"
  set -- "$(stat -c %s "$WORK/s.jb2")" $("$DIFF" "$3" "$WORK/s.pbm")
  echo "$1 $3"
}

printf '%-8s %7s %7s' page G4 generic
for t in 0.4005 0.6 0.85; do printf ' %8s %4s' "t$t" big; done
[ -n "${BEFORE:-}" ] && printf ' %8s %8s %8s %6s' before0.4 before0.6 before0.85 ratio
printf ' %7s %6s %7s\n' wall_ms cpu_ms peak_KB
for src in "$PAGES"/pages/en.bmp "$PAGES"/pages/zh.bmp "$PAGES"/pages/en_scan.bmp \
           "$PAGES"/scans/fax200.bmp "$PAGES"/scans/scan300.bmp "$PAGES"/scans/copy300.bmp; do
  name=$(basename "$src" .bmp)
  g4=$(stat -c %s "${src%.bmp}.tif")
  generic=$("$ENC" "$src" | wc -c)
  printf '%-8s %7d %7d' "$name" "$g4" "$generic"
  for t in 0.4005 0.6 0.85; do set -- $(symbol "$ENC" $t "$src"); printf ' %8d %4d' "$1" "$2"; last=$1; done
  if [ -n "${BEFORE:-}" ]; then
    for t in 0.4005 0.6 0.85; do set -- $(symbol "$BEFORE" $t "$src"); printf ' %8d' "$1"; before=$1; done
    printf ' %6s' "$(python3 -c "print('%.3f'%($last/$before))")"
  fi
  set -- $(timing "$src")
  printf ' %7s %6s %7s\n' "$1" "$2" "$3"
done
