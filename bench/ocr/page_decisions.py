#!/usr/bin/env python3
"""page_decisions.py NEW_CLI OLD_CLI FOLDER [SET]

The per-page decisions of two builds of pixdoc-cli (turn, vertical text,
segmentation) on a folder of real pages listed in FOLDER/corpus.tsv (columns
file, set, lang, vertical, kind, size, res, truth, source; SET: tune, held or
all, default tune). Each page is converted alone by each build (two-layer,
the page's language, -j 1, one thread) and its text layer read with
pdftotext; the page's turn is read with pdfinfo.

The reference of a page is its true text where the corpus has one (the
truth column), else the better of the tesseract command's own plain
readings: the language's model and, for Chinese, Japanese and Korean, its
vertical model, each at the page's own segmentation; the better one is the
one with more characters in words read at confidence 50 or more, and its
confident words are the reference. A page's score is the recall of the
reference's words (characters for Chinese and Japanese) in the text layer,
as recall.py counts them; "tess" is the better plain reading's own score
against a true text (1.00 against itself).

Prints one line per page (score of each build, the engine's, the turn of
each build, wall seconds of each build and their ratio), then the medians.
Each build deploys its helpers into a folder of its own under the cache
(PIXDOC_DECISIONS_CACHE), so neither pays the other's deployment and OCR
check, and the two builds take turns going first. Timings are of a shared
machine: run it on a quiet one for figures.
"""
import collections
import csv
import os
import statistics
import subprocess
import sys
import tempfile
import time
import unicodedata

CODES = {"chi_sim": "0", "chi_tra": "1", "eng": "2", "kor": "3", "jpn": "4", "rus": "5",
         "fra": "6"}
VERTICAL = {"chi_sim", "chi_tra", "jpn", "kor"}


def tokens(lang, text):
    text = unicodedata.normalize("NFKC", text)
    if lang in ("chi_sim", "chi_tra", "jpn"):
        return [c for c in text
                if not c.isspace() and not unicodedata.category(c).startswith("P")]
    out = []
    for word in text.split():
        word = "".join(c for c in word if not unicodedata.category(c).startswith("P"))
        if word:
            out.append(word)
    return out


def recall(lang, truth, found):
    t = collections.Counter(tokens(lang, truth))
    f = collections.Counter(tokens(lang, found))
    return sum(min(n, f[k]) for k, n in t.items()) / max(1, sum(t.values()))


def confident_reading(page, model, env):
    """The tesseract command's reading of the page: (confident characters,
    text of its confident words, whole text)."""
    r = subprocess.run(["tesseract", page, "-", "-l", model, "tsv"], capture_output=True,
                       text=True, env=env)
    lines, count = collections.OrderedDict(), 0
    for row in r.stdout.splitlines()[1:]:
        cols = row.split("\t")
        if len(cols) < 12 or not cols[11].strip():
            continue
        key = tuple(cols[2:5])
        if float(cols[10]) >= 50:
            count += len(cols[11])
            lines.setdefault(key, []).append(cols[11])
    text = "\n".join(" ".join(words) for words in lines.values())
    return count, text


def reference(folder, row, env, cache):
    lang = row["lang"]
    if row["truth"] not in ("", "-"):
        with open(os.path.join(folder, row["truth"]), encoding="utf-8") as f:
            return f.read(), "truth"
    path = os.path.join(cache, row["file"] + ".ref")
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            which, _, text = f.read().partition("\n")
            return text, which
    page = os.path.join(folder, row["file"])
    best = (-1, "", "")
    models = [lang] + ([lang + "_vert"] if lang in VERTICAL else [])
    for model in models:
        count, text = confident_reading(page, model, env)
        if count > best[0]:
            best = (count, text, model)
    with open(path, "w", encoding="utf-8") as f:
        f.write(best[2] + "\n" + best[1])
    return best[1], best[2]


def convert(cli, page, lang, work, env, home):
    if os.path.exists(work):
        subprocess.run(["rm", "-rf", work])
    os.makedirs(work)
    start = time.monotonic()
    subprocess.run([cli, "convert", page, work + "/out", "--two-layer", "--ocr-lang",
                    CODES[lang], "-j", "1", "--log-dir", work + "/logs"],
                   capture_output=True, env=dict(env, QHSOFT_HOME=home))
    seconds = time.monotonic() - start
    pdf = os.path.join(work, "out", os.path.splitext(os.path.basename(page))[0] + ".pdf")
    text = subprocess.run(["pdftotext", "-enc", "UTF-8", pdf, "-"], capture_output=True,
                          text=True).stdout
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    rot = next((line.split()[-1] for line in info.splitlines() if line.startswith("Page rot")),
               "?")
    return text, rot, seconds


def main():
    new_cli, old_cli, folder = sys.argv[1:4]
    wanted = sys.argv[4] if len(sys.argv) > 4 else "tune"
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    cache = os.environ.get("PIXDOC_DECISIONS_CACHE", "/tmp/pixdoc-decisions-cache")
    os.makedirs(cache, exist_ok=True)
    with open(os.path.join(folder, "corpus.tsv"), encoding="utf-8") as f:
        rows = [r for r in csv.DictReader(f, delimiter="\t")
                if wanted == "all" or r["set"] == wanted]
    only = os.environ.get("PIXDOC_DECISIONS_ONLY")
    if only:
        rows = [r for r in rows if only in r["file"]]
    print(f"{'page':40} {'set':4} {'ref':12} {'new':>5} {'old':>5} {'rot':>7} "
          f"{'new s':>6} {'old s':>6} {'ratio':>5}")
    scores, ratios = collections.defaultdict(list), []
    with tempfile.TemporaryDirectory() as work:
        for row in rows:
            page = os.path.join(folder, row["file"])
            ref, which = reference(folder, row, env, cache)
            # Each build keeps its own deployed helpers (and its remembered
            # OCR check), and the builds take turns going first.
            runs = [("n", new_cli), ("o", old_cli)]
            if len(ratios) % 2:
                runs.reverse()
            done = {key: convert(cli, page, row["lang"], work + "/" + key, env,
                                 os.path.join(cache, "home-" + key))
                    for key, cli in runs}
            new_text, new_rot, new_s = done["n"]
            old_text, old_rot, old_s = done["o"]
            ratios.append(new_s / old_s)
            if tokens(row["lang"], ref):
                new = recall(row["lang"], ref, new_text)
                old = recall(row["lang"], ref, old_text)
                scores["new"].append(new)
                scores["old"].append(old)
                new, old = f"{new:5.2f}", f"{old:5.2f}"
            else:
                which, new, old = "none", "-", "-"  # the engine reads nothing either
            print(f"{row['file'][:40]:40} {row['set']:4} {which:12} {new:>5} {old:>5} "
                  f"{new_rot:>3}/{old_rot:<3} {new_s:6.1f} {old_s:6.1f} {new_s / old_s:5.2f}",
                  flush=True)
    if scores["new"]:
        print(f"median score new {statistics.median(scores['new']):.2f} "
              f"old {statistics.median(scores['old']):.2f}; time ratio median "
              f"{statistics.median(ratios):.2f} worst {max(ratios):.2f}")


main()
