# Set-up shared by the JBIG2 benchmarks; sourced by them with their own
# arguments ([BUILD_DIR] [PAGES_DIR]) after they set HERE (their folder) and
# NEEDS (the tools they run). Sets BUILD, PAGES, ENC (the encoder), DIFF
# (jbig2_xor_diff) and WORK (a scratch folder removed on exit), and makes the
# shared pages once ($JBIG2_PAGES_SCRIPT, default
# ../shared/bench/jbig2-pages.sh beside the repository).
BUILD=${1:-build}
PAGES=${2:-/tmp/jbig2-bench-pages}
ENC=$BUILD/bin/jbig2
DIFF=$BUILD/bench/jbig2_xor_diff
for tool in $NEEDS; do
  command -v "$tool" >/dev/null 2>&1 || { echo "missing tool: $tool" >&2; exit 1; }
done
[ -x "$ENC" ] && [ -x "$DIFF" ] || { echo "build jbig2 and jbig2_xor_diff in $BUILD first" >&2; exit 1; }
if [ ! -f "$PAGES/pages/en_scan.bmp" ]; then
  MAKER=${JBIG2_PAGES_SCRIPT:-$HERE/../../../shared/bench/jbig2-pages.sh}
  [ -f "$MAKER" ] || { echo "page script not found: $MAKER (set JBIG2_PAGES_SCRIPT)" >&2; exit 1; }
  sh "$MAKER" "$PAGES" >/dev/null
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
