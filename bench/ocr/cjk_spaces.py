#!/usr/bin/env python3
"""cjk_spaces.py TEXT.txt: how often an extracted text puts a space between
two CJK characters. A pair is two CJK characters next to each other on one
line, either directly or with only blanks between them; a spaced pair has at
least one blank between them. Prints "spaced pairs ratio%". CJK here:
ideographs, kana, CJK punctuation and full-width forms (a blank before a
full-width comma breaks a search just as well)."""
import sys


def is_cjk(c):
    o = ord(c)
    return (0x2E80 <= o <= 0x2FDF or 0x3000 <= o <= 0x30FF or 0x31F0 <= o <= 0x31FF
            or 0x3400 <= o <= 0x4DBF or 0x4E00 <= o <= 0x9FFF or 0xF900 <= o <= 0xFAFF
            or 0xFF00 <= o <= 0xFFEF or 0x20000 <= o <= 0x3FFFF) and c != "\u3000"


def count(text):
    pairs = spaced = 0
    for line in text.splitlines():
        previous = None  # the last CJK character and whether blanks followed it
        blanks = False
        for c in line:
            if c in " \t\u00a0\u3000":
                blanks = True
                continue
            if is_cjk(c) and previous is not None:
                pairs += 1
                spaced += blanks
            previous = c if is_cjk(c) else None
            blanks = False
    return spaced, pairs


def main():
    with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
        spaced, pairs = count(f.read())
    print(f"{spaced} {pairs} {100.0 * spaced / max(1, pairs):.1f}")


main()
