#!/bin/sh
# Whole-process time of recognising an A4 page at 300 dpi per language:
# the engine layer through its driver (bin/ocr_page) against
# `tesseract page.tif out -l LANG`, both with OMP_THREAD_LIMIT=1 (as every
# process that recognises must be started). Prints the median wall time of
# each and the ratio engine / tesseract, with hyperfine.
#   bench/ocr/run.sh [build folder] [runs (default 5)] [languages]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
runs=${2:-5}
languages=${3:-"eng fra rus chi_sim chi_tra kor jpn"}
for tool in hyperfine tesseract convert python3; do
  command -v $tool >/dev/null || { echo "missing $tool"; exit 1; }
done
. "$here/common.sh"

printf '%-8s %10s %10s %7s %8s %8s\n' language engine_s tesseract_s ratio recall_e recall_t
for lang in $languages; do
  page=$work/$lang.tif
  # No shell between hyperfine and the programs: argument vectors only.
  hyperfine --runs "$runs" --warmup 1 --style none --shell=none --export-json "$work/$lang.json" \
    --command-name engine "$driver $(id_of "$lang") $page" \
    --command-name tesseract "tesseract $page $work/tess -l $lang" >/dev/null
  "$driver" "$(id_of "$lang")" "$page" > "$work/engine.txt" 2>/dev/null
  recall_e=$("$here/recall.py" "$lang" "$work/$lang.txt" "$work/engine.txt")
  recall_t=$("$here/recall.py" "$lang" "$work/$lang.txt" "$work/tess.txt")
  python3 - "$work/$lang.json" "$lang" "$recall_e" "$recall_t" <<'PY'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
e, t = results["engine"], results["tesseract"]
print(f"{sys.argv[2]:<8} {e:10.2f} {t:10.2f} {e / t:7.2f} {sys.argv[3]:>7}% {sys.argv[4]:>7}%")
PY
done
