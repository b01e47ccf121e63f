#!/usr/bin/env python3
"""reading_order.py TRUTH.txt FOUND.txt: how well an extracted text follows
the true reading order: the longest common subsequence of the two texts'
characters (blanks, line breaks and punctuation left out) over the length
of the true text, as a percentage. A text with every character but the
columns in the wrong order scores far below its recall.

A character misread (or left out) is missing from the common subsequence
as well, so the figure is at most the recall of the characters. With
--of-read a second figure follows: the same subsequence over the
characters the found text has of the true text at all (each counted as
often as it occurs in both), i.e. the order of what was read; 100.0 means
every character read stands in the true order."""
import collections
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
    args = [a for a in sys.argv[1:] if a != "--of-read"]
    truth, found = chars(args[0]), chars(args[1])
    common = lcs(truth, found)
    line = f"{100.0 * common / max(1, len(truth)):.1f}"
    if "--of-read" in sys.argv[1:]:
        want, got = collections.Counter(truth), collections.Counter(found)
        read = sum(min(n, got[c]) for c, n in want.items())
        line += f" {100.0 * common / max(1, read):.1f}"
    print(line)


if __name__ == "__main__":
    main()
