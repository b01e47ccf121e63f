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
