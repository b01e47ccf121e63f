#!/usr/bin/env python3
"""geometry.py BOXES EXTRACTED DPI: how well the words of a PDF's text layer
cover the recogniser's word boxes horizontally.

BOXES is the recogniser's output for the page: a layout document (.xml,
Word elements with Left/Right/Text in source pixels) or tesseract's hOCR
(.hocr, ocrx_word bbox). Boxes are turned into points: pixels x 72 / DPI.
EXTRACTED is what a text extractor found in the PDF: `pdftotext -bbox`
(.html, one box per word as poppler splits words) or `mutool draw -F stext`
(.stext, one box per character).

Matching: extractors split and merge words their own way (poppler may give a
CJK line as one word), so words are matched through their characters. The
non-blank characters (NFKC) of all recogniser words, in document order, are
aligned with those of all extracted words with difflib (longest matching
blocks, no junk heuristic); characters that differ stay unmatched.
Recogniser words that share an extracted word are measured together as one
unit: their box runs from the first one's left edge to the last one's right
edge (no guess is made where inside a joined word one word ends). A unit's
extracted span runs from the leftmost to the rightmost extracted word that
holds one of its matched characters. With per-character boxes (stext) every
unit is one recogniser word.

overlap = |extracted span intersected with the unit's box| / width of the
unit's box (the denominator is the recogniser's box, so 1.0 means the box is
covered; a span that overruns the box is not rewarded).
Prints "median minimum units words": the median and minimum overlap over the
units, the number of units measured and the number of recogniser words. A
unit of zero width or with no matched character is left out.
"""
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


STEXT_CHAR = re.compile(r'<char quad="([^"]+)"[^>]*? c="([^"]*)"')


def stext_chars(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    result = []
    for quad, c in STEXT_CHAR.findall(text):
        xs = [float(v) for v in quad.split()[0::2]]
        result.append((min(xs), max(xs), html.unescape(c)))
    return result


def flatten(words):
    """Characters of all words, each with the index of its word."""
    stream, owners = [], []
    for index, (_, _, text) in enumerate(words):
        for c in chars(text):
            stream.append(c)
            owners.append(index)
    return stream, owners


def main():
    boxes_path, extracted_path, dpi = sys.argv[1], sys.argv[2], float(sys.argv[3])
    recognised = hocr_words(boxes_path) if boxes_path.endswith(".hocr") else layout_words(boxes_path)
    recognised = [(l * 72 / dpi, r * 72 / dpi, t) for l, r, t in recognised]
    extracted = (stext_chars(extracted_path) if extracted_path.endswith(".stext")
                 else bbox_words(extracted_path))
    r_stream, r_owner = flatten(recognised)
    e_stream, e_owner = flatten(extracted)

    # Which extracted words hold characters of which recogniser words.
    touched = {}  # recogniser word -> extracted words
    sharing = {}  # extracted word -> recogniser words
    matcher = difflib.SequenceMatcher(None, r_stream, e_stream, autojunk=False)
    for block in matcher.get_matching_blocks():
        for k in range(block.size):
            r_index = r_owner[block.a + k]
            e_index = e_owner[block.b + k]
            touched.setdefault(r_index, set()).add(e_index)
            sharing.setdefault(e_index, set()).add(r_index)

    # Units: recogniser words joined through a shared extracted word.
    unit_of = {}
    for r_index in sorted(touched):
        if r_index in unit_of:
            continue
        unit, todo = set(), [r_index]
        while todo:
            current = todo.pop()
            if current in unit:
                continue
            unit.add(current)
            for e_index in touched[current]:
                todo.extend(sharing[e_index] - unit)
        for member in unit:
            unit_of[member] = frozenset(unit)

    overlaps = []
    for unit in set(unit_of.values()):
        left = min(recognised[i][0] for i in unit)
        right = max(recognised[i][1] for i in unit)
        pieces = set().union(*(touched[i] for i in unit))
        lo = min(extracted[e][0] for e in pieces)
        hi = max(extracted[e][1] for e in pieces)
        if right <= left:
            continue
        overlaps.append(max(0.0, min(hi, right) - max(lo, left)) / (right - left))
    if not overlaps:
        print("- - 0", len(recognised))
        return
    print(f"{statistics.median(overlaps):.3f} {min(overlaps):.3f} {len(overlaps)} {len(recognised)}")


main()
