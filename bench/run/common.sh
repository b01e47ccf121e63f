# Shared by the run benchmarks, sourced from the repository's top folder
# after `set -eu` with $build set: $cli (the build's pixdoc-cli, which must
# be there) and need_tools TOOL... (stops the benchmark when one is missing).
cli="$(cd "$build" && pwd)/bin/pixdoc-cli"
[ -x "$cli" ] || { echo "build pixdoc-cli first: cmake --build $build --target pixdoc-cli" >&2; exit 1; }
need_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup-deps)" >&2; exit 1; }
  done
}

# volume PAGES FILE: a Group 4 TIFF of PAGES real 300 dpi bilevel pages of
# tests/data/real_scans, repeated in turn.
volume() {
  list=""
  i=0
  while [ $i -lt "$1" ]; do
    for page in feyn.tif 8071_093.3B.tif 8087_054.3B.tif pageseg1.tif; do
      [ $i -lt "$1" ] || break
      list="$list tests/data/real_scans/$page"
      i=$((i + 1))
    done
  done
  # shellcheck disable=SC2086
  tiffcp -c g4 $list "$2"
}
