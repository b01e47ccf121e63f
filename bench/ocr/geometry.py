#!/usr/bin/env python3
"""geometry.py BOXES BBOX.html DPI: how well the words of a PDF's text layer
cover the recogniser's word boxes horizontally.

BOXES is the recogniser's output for the page: a layout document (.xml,
Word elements with Left/Right/Text in source pixels) or tesseract's hOCR (.hocr, ocrx_word bbox). Boxes are turned
into points: pixels x 72 / DPI. BBOX.html is `pdftotext -bbox` of the PDF.

Matching: extractors split and merge words their own way (a CJK line may
come out as one word, or one word per character), so words are matched
through their characters. The non-blank characters (NFKC) of all recogniser
words, in document order, are aligned with those of all extracted words
with difflib (longest matching blocks, no junk heuristic); characters that
differ are left unmatched. An extracted word whose characters belong to
several recogniser words is split among them in proportion to character
positions (exact for a word that belongs to one recogniser word, and for
CJK text, whose characters share one width). A recogniser word's extracted
span runs from the left end of its first matched piece to the right end of
its last.

overlap = |extracted span intersected with the recogniser box| / width of
the recogniser box (the denominator is the recogniser's box, so 1.0 means
the box is covered; a span that overruns the box is not rewarded).
Prints "median minimum matched words total words"; a recogniser word of
zero width or with no matched character is left out of the median and
minimum (it counts in "total" only)."""
import difflib
import html
import re
import statistics
import sys
import unicodedata
import xml.etree.ElementTree as ET


def chars(text):
    return [c for c in unicodedata.normalize("NFKC", text) if not c.isspace()]


def layout_words(path):
    # The writer already divided by the recognition scale: Left and Right
    # are source pixels whatever Bl_bz says.
    root = ET.parse(path).getroot()
    return [(float(w.get("Left")), float(w.get("Right")), w.get("Text", "")) for w in root.iter("Word")]


HOCR_WORD = re.compile(r"<span class='ocrx_word'[^>]*title='bbox (\d+) \d+ (\d+) \d+;[^>]*>(.*?)</span>",
                       re.S)


def hocr_words(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return [(float(l), float(r), html.unescape(re.sub(r"<[^>]+>", "", t)))
            for l, r, t in HOCR_WORD.findall(text)]


BBOX_WORD = re.compile(r'<word xMin="([-\d.]+)" yMin="[-\d.]+" xMax="([-\d.]+)" yMax="[-\d.]+">(.*?)</word>')


def bbox_words(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return [(float(l), float(r), html.unescape(t)) for l, r, t in BBOX_WORD.findall(text)]


def flatten(words):
    """Characters of all words with (word index, position, length)."""
    stream, owners = [], []
    for index, (_, _, text) in enumerate(words):
        cs = chars(text)
        for position, c in enumerate(cs):
            stream.append(c)
            owners.append((index, position, len(cs)))
    return stream, owners


def main():
    boxes_path, bbox_path, dpi = sys.argv[1], sys.argv[2], float(sys.argv[3])
    recognised = hocr_words(boxes_path) if boxes_path.endswith(".hocr") else layout_words(boxes_path)
    recognised = [(l * 72 / dpi, r * 72 / dpi, t) for l, r, t in recognised]
    extracted = bbox_words(bbox_path)
    r_stream, r_owner = flatten(recognised)
    e_stream, e_owner = flatten(extracted)

    spans = {}  # recogniser word -> [left, right] of its extracted pieces
    matcher = difflib.SequenceMatcher(None, r_stream, e_stream, autojunk=False)
    for block in matcher.get_matching_blocks():
        for k in range(block.size):
            r_index = r_owner[block.a + k][0]
            e_index, position, length = e_owner[block.b + k]
            left, right, _ = extracted[e_index]
            width = (right - left) / length
            piece = (left + position * width, left + (position + 1) * width)
            span = spans.setdefault(r_index, [piece[0], piece[1]])
            span[0] = min(span[0], piece[0])
            span[1] = max(span[1], piece[1])

    overlaps = []
    for index, (left, right, _) in enumerate(recognised):
        if index not in spans or right <= left:
            continue
        lo, hi = spans[index]
        overlaps.append(max(0.0, min(hi, right) - max(lo, left)) / (right - left))
    if not overlaps:
        print("- - 0", len(recognised))
        return
    print(f"{statistics.median(overlaps):.3f} {min(overlaps):.3f} {len(overlaps)} {len(recognised)}")


main()
