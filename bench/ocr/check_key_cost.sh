#!/bin/bash
# What the key of the remembered OCR check costs a two-layer run: the key
# holds the SHA-256 of the helper and of the model files the check reads.
# Times a two-layer run over an empty folder (the remembered check, then
# "图像个数为0") with two builds, each with its check remembered, and prints
# the medians and their difference (hyperfine). Usage:
#   check_key_cost.sh NEW_BUILD OLD_BUILD [runs]
set -euo pipefail
new=$(realpath "$1")/bin/pixdoc-cli
old=$(realpath "$2")/bin/pixdoc-cli
runs=${3:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/empty"
for build in new old; do
  cli=${!build}
  mkdir -p "$work/$build"
  # The first run checks and remembers the check.
  QHSOFT_HOME=$work/$build/home XDG_STATE_HOME=$work/$build/state \
    "$cli" convert "$work/empty" "$work/$build/out" --two-layer --quiet > /dev/null 2>&1 || true
done
models=/usr/share/tesseract-ocr/5/tessdata
bytes=$(cat "$models"/{chi_sim,chi_sim_vert,chi_tra_vert,jpn_vert,kor_vert}.traineddata | wc -c)
echo "model bytes hashed by the key: $bytes"
hyperfine --runs "$runs" --export-json "$work/times.json" \
  -n new "QHSOFT_HOME=$work/new/home XDG_STATE_HOME=$work/new/state $new convert $work/empty $work/new/out --two-layer --quiet" \
  -n old "QHSOFT_HOME=$work/old/home XDG_STATE_HOME=$work/old/state $old convert $work/empty $work/old/out --two-layer --quiet" \
  -i > /dev/null
python3 - "$work/times.json" <<'PY'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
print(f"median new {results['new'] * 1000:.1f} ms, old {results['old'] * 1000:.1f} ms, "
      f"difference {(results['new'] - results['old']) * 1000:.1f} ms, ratio {results['new'] / results['old']:.3f}")
PY
