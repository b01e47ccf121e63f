#!/usr/bin/env python3
"""scan_words.py REFERENCE.txt EXTRACTED.txt: compares the words a text
extractor gives back from a two-layer PDF with the words of the reference
reading of the same image (the text of `tesseract page.tif out`).

Prints three figures: the recall of the reference words in the extracted
text (percent; each reference word counts as often as it occurs), the
number of glued pairs (extracted words that are two consecutive reference
words written together, such as "ofthe" for "of" "the", and are not a
reference word themselves) and the number of reference words.

Words are the blank-separated tokens after NFKC normalisation (which also
undoes the ligatures some extractors keep). A word broken at the end of a
line with a hyphen, the next line following at once, is one word, as
pdftotext gives it: the hyphen is dropped and the first word of the next
line is joined to it, in both texts alike."""
import collections
import sys
import unicodedata


def words(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = [line.split() for line in unicodedata.normalize("NFKC", f.read()).splitlines()]
    out = []
    broken = False  # the last word of the line before ends with a hyphen
    for i, line in enumerate(lines):
        if not line:
            broken = False
            continue
        if broken:
            out[-1] = out[-1][:-1] + line.pop(0)
        out.extend(line)
        follows = i + 1 < len(lines) and lines[i + 1]
        broken = bool(follows and len(out[-1]) > 1 and out[-1].endswith("-"))
    return out


def main():
    reference = words(sys.argv[1])
    extracted = words(sys.argv[2])
    want = collections.Counter(reference)
    got = collections.Counter(extracted)
    hits = sum(min(n, got[w]) for w, n in want.items())
    pairs = {a + b for a, b in zip(reference, reference[1:])}
    glued = sum(1 for w in extracted if w in pairs and w not in want)
    recall = 100.0 * hits / max(1, len(reference))
    print(f"{recall:.1f} {glued} {len(reference)}")


main()
