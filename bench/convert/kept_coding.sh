#!/bin/sh
# What --keep-source-coding does to sizes, verdicts and time, over the
# real-scan corpus (tests/data/real_scans: black-and-white, grey and colour
# scans, JPEG book pages, JPEG 2000), the benchmark's document pages
# (tests/image/document_pages/make_document_pages: letters, forms and a
# photograph page as JPEG at 200 and 300 dpi) and two typewritten grey
# pages stored as LZW TIFF (400 dpi with noise, 600 dpi clean), made here:
# - per document: source bytes, PDF bytes without and with the option, the
#   qualified verdict (PDF not larger than the source) of each, the coding
#   the first page took with the option (pdfimages -list), and img2pdf's
#   PDF of the same file where img2pdf takes it;
# - how many verdicts change, the bytes of all PDFs before and after;
# - time per page of the whole folder run with and without the option
#   (hyperfine medians, -j 1) and their ratio.
#
#   bench/convert/kept_coding.sh [BUILD_DIR] [RUNS]     (defaults: build, 5)
set -eu

build=${1:-build}
runs=${2:-5}
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$build" && pwd)
cli=$build/bin/pixdoc-cli
[ -x "$cli" ] || { echo "build pixdoc-cli first ($cli)"; exit 1; }
for tool in hyperfine img2pdf pdfimages convert; do
  command -v $tool >/dev/null || { echo "missing tool: $tool"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pixdoc-kept-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/in"
corpus=$src/tests/data/real_scans
grep -v '^#' "$corpus/corpus.tsv" | cut -f1 | while read -r name; do
  cp "$corpus/$name" "$work/in/"
done
pages=$build/tests/document_pages
if [ ! -f "$pages/letter-en-colour-300.jpg" ]; then
  pages=$work/pages
  "$src/tests/image/document_pages/make_document_pages" "$pages/" letter-en letter-zh form photo
fi
cp "$pages"/*.jpg "$work/in/"
# Typewritten pages in grey, stored as LZW TIFF as archive scanners do: one
# at 400 dpi with the scanner's noise on the paper, one clean at 600 dpi (a
# few grey levels at the letters' edges, white paper).
lines=$(for i in $(seq 1 40); do
  echo "Line $i of a typewritten report: the quick brown fox jumps over the lazy dog."; done)
convert -size 3307x4677 xc:white -font DejaVu-Sans-Mono -pointsize 40 -fill gray15 \
  -annotate +300+400 "$lines" -attenuate 0.3 +noise Uniform -type Grayscale -depth 8 \
  -density 400 -units PixelsPerInch -compress LZW "$work/in/typewritten-400.tif"
convert -size 4960x7016 xc:white -font DejaVu-Sans-Mono -pointsize 40 -fill gray15 \
  -annotate +450+600 "$lines" -type Grayscale -depth 8 \
  -density 600 -units PixelsPerInch -compress LZW "$work/in/typewritten-clean-600.tif"

export QHSOFT_HOME="$work/home" XDG_STATE_HOME="$work/state" PIXDOC_PDF_DETERMINISTIC=1
convert_to() {  # OUT_FOLDER OPTION...
  out=$1; shift
  "$cli" convert "$work/in" "$work/$out" --masks '*.*' --log-dir "$work/logs" -q -j 1 "$@" \
    >/dev/null 2>&1 || true   # 1: some PDF is larger than its source
}
convert_to usual
convert_to kept --keep-source-coding
mkdir "$work/img2pdf"
for f in "$work"/in/*; do
  base=$(basename "$f")
  img2pdf -o "$work/img2pdf/${base%.*}.pdf" "$f" >/dev/null 2>&1 || rm -f "$work/img2pdf/${base%.*}.pdf"
done

hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/time.json" \
  --prepare "rm -rf $work/t-usual $work/t-kept" \
  -n usual "$cli convert $work/in $work/t-usual --masks *.* --log-dir $work/logs -q -j 1" \
  -n kept "$cli convert $work/in $work/t-kept --masks *.* --log-dir $work/logs -q -j 1 --keep-source-coding" \
  -i >/dev/null

/usr/bin/python3 - "$work" <<'PY'
import json, os, statistics, subprocess, sys
work = sys.argv[1]
names = sorted(os.listdir(os.path.join(work, "in")))

def size(path):
    return os.path.getsize(path) if os.path.exists(path) else None

def coding(pdf):
    out = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True).stdout
    rows = [l.split() for l in out.splitlines()[2:] if l.strip()]
    return ",".join(sorted(set(r[8] if r[2] == "image" else r[2] + ":" + r[8] for r in rows)))

def pages(pdf):
    out = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return 0

print("%-44s %9s %9s %9s %s %s %-18s %9s" % ("document", "source", "usual", "kept", "verdict",
                                             "", "kept coding", "img2pdf"))
changed, before, after, ratios, total_pages = [], 0, 0, [], 0
for name in names:
    stem = os.path.splitext(name)[0]
    source = size(os.path.join(work, "in", name))
    usual = size(os.path.join(work, "usual", stem + ".pdf"))
    kept = size(os.path.join(work, "kept", stem + ".pdf"))
    peer = size(os.path.join(work, "img2pdf", stem + ".pdf"))
    if usual is None or kept is None:
        print("%-44s %9d not converted in both runs" % (name, source))
        continue
    total_pages += pages(os.path.join(work, "usual", stem + ".pdf"))
    before += usual
    after += kept
    ratios.append(kept / usual)
    v = lambda s: "合格" if s <= source else "不合格"
    if (usual <= source) != (kept <= source):
        changed.append("%s: %s -> %s" % (name, v(usual), v(kept)))
    print("%-44s %9d %9d %9d %s->%s %-18s %9s" % (name, source, usual, kept, v(usual), v(kept),
          coding(os.path.join(work, "kept", stem + ".pdf")), peer if peer is not None else "-"))
print("\nverdicts changed: %d of %d%s" % (len(changed), len(ratios),
                                          "".join("\n  " + c for c in changed)))
print("bytes of all PDFs: usual %d, kept %d (ratio %.3f); median per-document ratio kept/usual %.3f"
      % (before, after, after / before, statistics.median(ratios)))
t = {r["command"]: r for r in json.load(open(os.path.join(work, "time.json")))["results"]}
u, k = statistics.median(t["usual"]["times"]), statistics.median(t["kept"]["times"])
print("time per page (whole run, %d pages, -j 1, median of %d): usual %.1f ms, kept %.1f ms, ratio %.3f"
      % (total_pages, len(t["usual"]["times"]), u / total_pages * 1000, k / total_pages * 1000, k / u))
PY
