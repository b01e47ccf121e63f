#!/bin/sh
# Configures and builds the fuzz targets in their own build folder (default
# build-fuzz) with clang, and prints the folder holding the target programs.
# Needs clang and clang++; the caller checks for them.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}"
launcher=""
command -v ccache >/dev/null && launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
# shellcheck disable=SC2086
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPIXDOC_BUILD_FUZZ=ON -DPIXDOC_BUILD_GUI=OFF -DPIXDOC_BUILD_BENCH=OFF $launcher >/dev/null
nice cmake --build "$build" -j "$(nproc)" --target pixdoc_fuzz >&2
echo "$(pwd)/$build/fuzz"
