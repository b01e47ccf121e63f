#!/usr/bin/env python3
"""reading_order.py TRUTH.txt FOUND.txt: how well an extracted text follows
the true reading order: the longest common subsequence of the two texts'
characters (blanks, line breaks and punctuation left out) over the length
of the true text, as a percentage. A text with every character but the
columns in the wrong order scores far below its recall."""
import sys
import unicodedata


def chars(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = unicodedata.normalize("NFKC", f.read())
    return [c for c in text if not c.isspace() and not unicodedata.category(c).startswith("P")]


def lcs(a, b):
    previous = [0] * (len(b) + 1)
    for x in a:
        current = [0]
        for j, y in enumerate(b):
            current.append(previous[j] + 1 if x == y else max(previous[j + 1], current[j]))
        previous = current
    return previous[-1]


def main():
    truth, found = chars(sys.argv[1]), chars(sys.argv[2])
    print(f"{100.0 * lcs(truth, found) / max(1, len(truth)):.1f}")


if __name__ == "__main__":
    main()
