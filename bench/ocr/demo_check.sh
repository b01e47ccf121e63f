#!/bin/sh
# The OCR environment check's cost: the helper (build/bin/qhocr) run on
# "demo" as the check runs it (sample page, language 0, one thread), beside
# the tesseract command on the same sample page. Prints the median wall time
# of each over RUNS runs (default 20) with hyperfine, their ratio, and the
# size of the helper as stored in the program (stripped file and payload).
#   bench/ocr/demo_check.sh [build folder] [runs]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
runs=${2:-20}
helper=$build/bin/qhocr
stored=$build/src/store/payload/generated
[ -x "$helper" ] || { echo "build qhocr first ($helper)"; exit 1; }
for tool in hyperfine tesseract python3; do
  command -v $tool >/dev/null || { echo "missing $tool"; exit 1; }
done
# Tesseract is several times slower on two cores without this; the runner
# starts the helper with it.
export OMP_THREAD_LIMIT=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# hyperfine splits each command at blanks and starts it without a shell.
check="$helper $work/demo $work/qhocr_temp0.txt 0 0 $work/qhocr_temp.tif 0 0 第1次尝试--demo 1"
$check 2>/dev/null || { echo "the helper failed: $(cat "$work/qhocr_ocrflag.txt")"; exit 1; }
grep -q 开发环境 "$work/qhocr_temp0.txt" || { echo "the sample was not read"; exit 1; }
cp "$work/qhocr_ocrdemo.tif" "$work/sample.tif"

hyperfine -N --style basic --warmup 2 --runs "$runs" --export-json "$work/times.json" \
  --command-name qhocr "$check" \
  --command-name tesseract "tesseract $work/sample.tif $work/peer -l chi_sim" >/dev/null 2>&1
python3 - "$work/times.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
helper, peer = results["qhocr"]["median"], results["tesseract"]["median"]
print(f"{'command':<10} {'median_s':>9}")
print(f"{'qhocr':<10} {helper:9.3f}")
print(f"{'tesseract':<10} {peer:9.3f}")
print(f"ratio qhocr/tesseract: {helper / peer:.2f}")
PY
if [ -f "$stored/qhocr" ]; then
  echo "stored helper: $(stat -c %s "$stored/qhocr") bytes stripped, payload $(stat -c %s "$stored/QhOcr.payload") bytes"
else
  echo "stored helper: build pixdoc_payloads to see its size"
fi
echo "sample page: $(stat -c %s "$work/sample.tif") bytes"
