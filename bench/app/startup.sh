#!/bin/sh
# Start-up time of the desktop window: from process start to the window shown
# and its settings restored from the state file, then closed at once
# (PIXDOC_STARTUP_PROBE=quit). Timed whole by hyperfine, on Qt's offscreen
# platform and, when Xvfb is present, on a real X server; pixdoc-cli --help
# runs beside it as the cost of a process that loads the core without Qt.
# Also prints the program's own figure (main entered -> settings restored).
#
# Usage: bench/app/startup.sh [build-dir]   (default: build)
set -eu

build=${1:-build}
bin="$build/bin"
[ -x "$bin/pixdoc" ] || { echo "no $bin/pixdoc; build the pixdoc target first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is missing" >&2; exit 1; }

scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

mkdir -m 700 "$scratch/run"
export XDG_RUNTIME_DIR="$scratch/run" QHSOFT_HOME="$scratch/home/" PIXDOC_STARTUP_PROBE=quit

median_of() {
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"]
for x in r: print("%-28s median %7.1f ms" % (x["command"], x["median"]*1000))' "$1"
}

set -- -n "pixdoc offscreen" "QT_QPA_PLATFORM=offscreen $bin/pixdoc"
if command -v Xvfb >/dev/null; then
  Xvfb :97 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  set -- "$@" -n "pixdoc on Xvfb" "DISPLAY=:97 QT_QPA_PLATFORM=xcb $bin/pixdoc"
fi
if [ -x "$bin/pixdoc-cli" ]; then
  set -- "$@" -n "pixdoc-cli --help" "$bin/pixdoc-cli --help"
fi

hyperfine --warmup 3 --runs 30 --export-json "$scratch/startup.json" "$@" >/dev/null 2>&1
median_of "$scratch/startup.json"

# The program's own view, without process creation and teardown.
own() {
  label=$1
  shift
  i=0
  : > "$scratch/own.txt"
  while [ $i -lt 20 ]; do
    env "$@" "$bin/pixdoc" 2>/dev/null | sed -n 's/^startup \([0-9]*\) ms$/\1/p' >> "$scratch/own.txt"
    i=$((i + 1))
  done
  sort -n "$scratch/own.txt" | awk -v label="$label" '{v[NR]=$1} END {printf "%-28s median %7.1f ms (%d runs, main -> settings restored)\n", label, (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2), NR}'
}
own "pixdoc offscreen, in main" QT_QPA_PLATFORM=offscreen
[ -n "$xvfb_pid" ] && own "pixdoc on Xvfb, in main" DISPLAY=:97 QT_QPA_PLATFORM=xcb
echo "target: < 300 ms from process start to settings restored"
