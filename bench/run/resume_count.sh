#!/bin/sh
# A long image stopped midway and resumed: how many pages the resumed run
# makes again. A Group 4 TIFF of BENCH_PAGES (default 100) real scans is
# converted with -j 2 and stopped (SIGINT to the run's process group) once
# BENCH_STOP (default 70) of its pages are made; the resumed run's pages
# are counted as calls of the JBIG2 encoder (one per black-and-white page,
# through a counting wrapper named by PIXDOC_JBIG2; add --two-layer with
# BENCH_OPTIONS to make them recognised pages too). Prints the pages kept,
# the calls of the resumed run, and whether its PDF is that of a run that
# was never stopped.
# Usage: bench/run/resume_count.sh [BUILD_DIR]   (default: build)
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build}
. bench/run/common.sh
need_tools tiffcp setsid cmp
pages=${BENCH_PAGES:-100}
stop=${BENCH_STOP:-70}
# shellcheck disable=SC2086
set -- ${BENCH_OPTIONS:-}

work=$(mktemp -d /tmp/pixdoc-bench-resume.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QHSOFT_HOME="$work/home"
export XDG_STATE_HOME="$work/state"
export PIXDOC_PDF_DETERMINISTIC=1
mkdir -p "$work/in"
list=""
i=0
while [ $i -lt "$pages" ]; do
  for page in feyn.tif 8071_093.3B.tif 8087_054.3B.tif pageseg1.tif; do
    [ $i -lt "$pages" ] || break
    list="$list tests/data/real_scans/$page"
    i=$((i + 1))
  done
done
# shellcheck disable=SC2086
tiffcp -c g4 $list "$work/in/volume.tif"

# The reference, never stopped; it also deploys the encoder.
"$cli" convert "$work/in" "$work/ref" -j 2 --quiet --log-dir "$work/logs" "$@" >/dev/null
encoder=$(find "$work/home" -name jbig2 -type f | head -1)
printf '#!/bin/sh\necho x >> "%s"\nexec "%s" "$@"\n' "$work/calls" "$encoder" >"$work/jbig2"
chmod +x "$work/jbig2"
export PIXDOC_JBIG2="$work/jbig2"

made() { ls "$work/out/.pixdoc-pages/1" 2>/dev/null | grep -c '^page-[0-9]*$' || true; }
setsid "$cli" convert "$work/in" "$work/out" -j 2 --quiet --log-dir "$work/logs" "$@" \
  >/dev/null 2>&1 &
leader=$!
while kill -0 "$leader" 2>/dev/null && [ "$(made)" -lt "$stop" ]; do sleep 0.05; done
kill -INT "-$leader" 2>/dev/null || kill -INT "$leader" 2>/dev/null || true
wait "$leader" 2>/dev/null || true
kept=$(made)
rm -f "$work/calls"
"$cli" convert "$work/in" "$work/out" -j 2 --quiet --resume --log-dir "$work/logs" "$@" \
  >/dev/null || true
calls=$(cat "$work/calls" 2>/dev/null | wc -l)
echo "pages: $pages, kept by the stopped run: $kept, made by the resumed run: $calls (left: $((pages - kept)))"
if cmp -s "$work/ref/volume.pdf" "$work/out/volume.pdf"; then
  echo "resumed PDF: identical to the run never stopped"
else
  echo "resumed PDF: DIFFERENT"
fi
