#!/bin/sh
# What PDF/A output costs, over the real-scan corpus (a mixed folder of
# black-and-white, grey and colour scans, one to three pages each):
# - bytes each document gains with --pdfa 2u (JPEG 2000 colour pages) and
#   --pdfa 1b (with --colour-jpeg), against the same run without it;
# - how many documents change their qualified verdict (PDF not larger than
#   its source) because of those bytes;
# - time per page with and without --pdfa 2u (hyperfine, whole runs, -j 1);
# - OCRmyPDF's PDF/A-2 output of the same images (no OCR, so both carry the
#   pages alone): sizes, and the rules each meets by the same checker
#   (tests/pdfa/pdfa_check.py).
#
#   bench/pdf/pdfa_cost.sh [BUILD_DIR] [RUNS]     (defaults: build, 5)
set -eu

build=${1:-build}
runs=${2:-5}
src=$(cd "$(dirname "$0")/../.." && pwd)
cli=$(cd "$build" && pwd)/bin/pixdoc-cli
[ -x "$cli" ] || { echo "build pixdoc-cli first ($cli)"; exit 1; }
for tool in hyperfine ocrmypdf; do
  command -v $tool >/dev/null || { echo "missing tool: $tool"; exit 1; }
done
/usr/bin/python3 -c "import pikepdf" || { echo "missing: python3-pikepdf"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pixdoc-pdfa-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
corpus=$src/tests/data/real_scans
mkdir "$work/in"
grep -v '^#' "$corpus/corpus.tsv" | cut -f1 | while read -r name; do
  cp "$corpus/$name" "$work/in/"
done
export QHSOFT_HOME="$work/home" XDG_STATE_HOME="$work/state" PIXDOC_PDF_DETERMINISTIC=1

convert_to() {  # OUT_FOLDER OPTION...
  out=$1; shift
  "$cli" convert "$work/in" "$work/$out" --masks '*.*' --log-dir "$work/logs" -q -j 1 "$@" \
    >/dev/null 2>&1 || true   # 1: some PDF is larger than its source
}
convert_to plain
convert_to pdfa2u --pdfa 2u
convert_to plainjpeg --colour-jpeg
convert_to pdfa1b --colour-jpeg --pdfa 1b

hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/time.json" \
  --prepare "rm -rf $work/t-plain" --prepare "rm -rf $work/t-pdfa" \
  -n plain "$cli convert $work/in $work/t-plain --masks *.* --log-dir $work/logs -q -j 1" \
  -n pdfa2u "$cli convert $work/in $work/t-pdfa --masks *.* --log-dir $work/logs -q -j 1 --pdfa 2u" \
  -i >/dev/null

mkdir "$work/ocrmypdf"
for f in "$work"/in/*; do
  base=$(basename "$f"); stem=${base%.*}
  out="$work/ocrmypdf/$stem.pdf"
  ocrmypdf -q --output-type pdfa-2 --tesseract-timeout 0 "$f" "$out" 2>/dev/null ||
    ocrmypdf -q --output-type pdfa-2 --tesseract-timeout 0 --image-dpi 96 "$f" "$out" \
      2>/dev/null || true
done

/usr/bin/python3 - "$work" "$src" "$corpus/corpus.tsv" <<'PY'
import json, os, statistics, subprocess, sys
work, src, tsv = sys.argv[1:4]
checker = os.path.join(src, "tests/pdfa/pdfa_check.py")
docs = []
for line in open(tsv):
    if line.startswith("#") or not line.strip():
        continue
    f = line.split("\t")
    docs.append((f[0], int(f[1])))
pages = sum(p for _, p in docs)

def size(path):
    return os.path.getsize(path) if os.path.exists(path) else None

def stem(name):
    return os.path.splitext(name)[0]

def rules(path):
    out = subprocess.run(["/usr/bin/python3", checker, path], capture_output=True, text=True)
    return out.returncode, sorted(set(l.split(":")[0] for l in out.stdout.splitlines() if ":" in l))

print("PDF/A cost over %d documents, %d pages (tests/data/real_scans)\n" % (len(docs), pages))
for label, plain, pdfa in (("--pdfa 2u", "plain", "pdfa2u"), ("--pdfa 1b --colour-jpeg", "plainjpeg", "pdfa1b")):
    added, one_page, changed, failed = [], [], [], []
    for name, n in docs:
        source = size(os.path.join(work, "in", name))
        a = size(os.path.join(work, plain, stem(name) + ".pdf"))
        b = size(os.path.join(work, pdfa, stem(name) + ".pdf"))
        if a is None or b is None:
            failed.append(name)
            continue
        added.append(b - a)
        if n == 1:
            one_page.append(b - a)
        if (a <= source) != (b <= source):
            changed.append("%s (source %d, plain %d, PDF/A %d)" % (name, source, a, b))
    print("%s: bytes added per document median %d (min %d, max %d); one-page documents median %d"
          % (label, statistics.median(added), min(added), max(added), statistics.median(one_page)))
    print("  documents whose qualified verdict changes: %d of %d%s" % (
        len(changed), len(added), "".join("\n    " + c for c in changed)))
    if failed:
        print("  not converted in both runs: %s" % ", ".join(failed))

t = {r["command"]: r for r in json.load(open(os.path.join(work, "time.json")))["results"]}
plain, pdfa = statistics.median(t["plain"]["times"]), statistics.median(t["pdfa2u"]["times"])
print("\ntime per page (whole run, -j 1, median of %d): plain %.1f ms, --pdfa 2u %.1f ms, ratio %.3f"
      % (len(t["plain"]["times"]), plain / pages * 1000, pdfa / pages * 1000, pdfa / plain))

print("\nside by side with OCRmyPDF --output-type pdfa-2 (no OCR), same checker:")
ours_sizes, their_sizes, ours_bad, their_bad = [], [], {}, {}
ours_ok = theirs_ok = 0
for name, _ in docs:
    ours = os.path.join(work, "pdfa2u", stem(name) + ".pdf")
    theirs = os.path.join(work, "ocrmypdf", stem(name) + ".pdf")
    if not (os.path.exists(ours) and os.path.exists(theirs)):
        continue
    ours_sizes.append(size(ours))
    their_sizes.append(size(theirs))
    s, r = rules(ours)
    ours_ok += s == 0
    for x in r:
        ours_bad[x] = ours_bad.get(x, 0) + 1
    s, r = rules(theirs)
    theirs_ok += s == 0
    for x in r:
        their_bad[x] = their_bad.get(x, 0) + 1
n = len(ours_sizes)
print("  documents both wrote: %d" % n)
print("  total size: pixdoc %d bytes, OCRmyPDF %d bytes, ratio %.3f" % (
    sum(ours_sizes), sum(their_sizes), sum(ours_sizes) / max(1, sum(their_sizes))))
print("  median size ratio pixdoc / OCRmyPDF: %.3f" % statistics.median(
    a / b for a, b in zip(ours_sizes, their_sizes)))
print("  passing every rule: pixdoc %d of %d, OCRmyPDF %d of %d" % (ours_ok, n, theirs_ok, n))
print("  rules broken (documents): pixdoc %s; OCRmyPDF %s" % (ours_bad or "none", their_bad or "none"))
PY
