#!/usr/bin/env python3
"""How well Tesseract reads layered pages (--colour-mrc) against the JPEG 2000
route, page by page.

For every page of tests/image/document_pages with a text (English and Chinese
letters, notices, forms, reports; colour and grey), converts it both ways,
renders each PDF with mupdf at 300 dpi and has Tesseract read the render
(chi_sim for Chinese pages, eng for English ones), and the source image
itself. Recall is the share of the printed words (English) or characters
(Chinese) that Tesseract finds. Prints per-page figures and the layered
page's difference from the JPEG 2000 route's, then per language its mean,
standard deviation and range.

  bench/mrc/legibility.py [--build DIR] [--dpi 300 [200]] [--keep DIR] [KIND...]

KIND: kinds of make_document_pages (default: every kind with a text).
--keep keeps the pages, PDFs, renders and Tesseract's texts for a look (and
makes only the pages not yet there). Tesseract reads an image the same way
every time, but drops or keeps whole lines beside a seal or a stain on small
changes of the image: judge a change by the mean over the pages and the
spread between them, not by one page.
"""
import argparse
import collections
import concurrent.futures
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
KINDS = ["letter-zh", "notice-zh", "note-zh", "form-zh", "report-zh",
         "letter-en", "memo-en", "report-en", "form"]


def run(args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def units(text, lang):
    if lang == "eng":
        return re.findall(r"[A-Za-z0-9]+", text)
    return [c for c in text if "\u4e00" <= c <= "\u9fff"]


def recall(truth, found, lang):
    want = collections.Counter(units(truth, lang))
    got = collections.Counter(units(found, lang))
    return sum(min(n, got[u]) for u, n in want.items()) / max(1, sum(want.values()))


def read(image, lang, out):
    """Tesseract's text of an image, one thread (two pages go at once)."""
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    run(["tesseract", image, out, "-l", lang], env=env)
    with open(out + ".txt", encoding="utf-8") as f:
        return f.read()


def convert(cli, page, layered, out, home):
    shutil.rmtree(out, ignore_errors=True)
    args = [cli, "convert", "-q", "-j", "1", "--log-dir", os.path.join(out, "logs")]
    if layered:
        args.append("--colour-mrc")
    # An unqualified PDF (larger than its source) is no failure here.
    subprocess.run(args + [page, out], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=dict(os.environ, QHSOFT_HOME=home))
    pdf = os.path.join(out, os.path.splitext(os.path.basename(page))[0] + ".pdf")
    if not os.path.exists(pdf):
        sys.exit("no PDF for %s" % page)
    return pdf


def measure(cli, work, page, truth, lang):
    name = os.path.splitext(os.path.basename(page))[0]
    with open(truth, encoding="utf-8") as f:
        text = f.read()
    figures = {"src": recall(text, read(page, lang, os.path.join(work, name + ".src")), lang)}
    for route, layered in (("jp2", False), ("mrc", True)):
        out = os.path.join(work, name + "." + route)
        pdf = convert(cli, page, layered, out, os.path.join(work, "home", name))
        kept = os.path.join(work, name + "." + route + ".pdf")
        shutil.move(pdf, kept)
        shutil.rmtree(out)
        render = os.path.join(work, name + "." + route + ".png")
        run(["mutool", "draw", "-q", "-r", "300", "-c", "rgb", "-o", render, kept, "1"])
        figures[route] = recall(text, read(render, lang, os.path.join(work, name + "." + route)),
                                lang)
    return name, lang, figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--dpi", nargs="+", default=["300"])
    parser.add_argument("--keep")
    parser.add_argument("kinds", nargs="*", default=KINDS)
    args = parser.parse_args()
    cli = os.path.join(args.build, "bin", "pixdoc-cli")
    if not os.access(cli, os.X_OK):
        sys.exit("build pixdoc-cli first (%s)" % cli)
    for tool in ("convert", "mutool", "tesseract"):
        if not shutil.which(tool):
            sys.exit("missing tool: " + tool)

    work = args.keep or tempfile.mkdtemp()
    os.makedirs(work, exist_ok=True)
    try:
        pages = os.path.join(work, "pages")
        os.makedirs(pages, exist_ok=True)
        wanted = [k for k in args.kinds
                  if not os.path.exists(os.path.join(pages, k + "-grey-200.jpg"))]
        if wanted:
            run([os.path.join(ROOT, "tests/image/document_pages/make_document_pages"), pages]
                + wanted)
        jobs = []
        for kind in args.kinds:
            lang = "chi_sim" if kind.endswith("-zh") else "eng"
            for dpi in args.dpi:
                for tone in ("colour", "grey"):
                    jobs.append((os.path.join(pages, "%s-%s-%s.jpg" % (kind, tone, dpi)),
                                 os.path.join(pages, kind + ".txt"), lang))
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            rows = list(pool.map(lambda job: measure(cli, work, *job), jobs))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)

    print("%-24s %-8s %7s %7s %7s %8s" % ("page", "lang", "source", "jp2", "mrc", "mrc-jp2"))
    for name, lang, f in rows:
        print("%-24s %-8s %7.3f %7.3f %7.3f %+8.3f" % (name, lang, f["src"], f["jp2"], f["mrc"],
                                                      f["mrc"] - f["jp2"]))
    print()
    for lang in ("chi_sim", "eng"):
        diffs = [f["mrc"] - f["jp2"] for _, l, f in rows if l == lang]
        if not diffs:
            continue
        mean = lambda route: statistics.mean(f[route] for _, l, f in rows if l == lang)
        print("%-8s %2d pages: mean recall source %.3f, jp2 %.3f, mrc %.3f; "
              "mrc-jp2 mean %+.3f, sd %.3f, min %+.3f, max %+.3f" % (
                  lang, len(diffs), mean("src"), mean("jp2"), mean("mrc"), statistics.mean(diffs),
                  statistics.stdev(diffs) if len(diffs) > 1 else 0.0, min(diffs), max(diffs)))


if __name__ == "__main__":
    main()
