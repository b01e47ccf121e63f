#!/usr/bin/env python3
"""recall.py LANG TRUTH.txt RECOGNISED.txt: prints the recall of the true
words (Latin, Cyrillic, Hangul) or characters (Chinese, Japanese) in the
recognised text, as a percentage. Punctuation is ignored; each true token
counts as often as it occurs."""
import collections
import sys
import unicodedata


def strip_punct(token):
    return "".join(c for c in token if not unicodedata.category(c).startswith("P"))


def tokens(lang, text):
    text = unicodedata.normalize("NFKC", text)
    if lang in ("chi_sim", "chi_tra", "jpn"):
        return [c for c in text if not c.isspace() and not unicodedata.category(c).startswith("P")]
    return [t for t in (strip_punct(w) for w in text.split()) if t]


def main():
    lang, truth_path, found_path = sys.argv[1:4]
    with open(truth_path, encoding="utf-8") as f:
        truth = collections.Counter(tokens(lang, f.read()))
    with open(found_path, encoding="utf-8", errors="replace") as f:
        found = collections.Counter(tokens(lang, f.read()))
    hits = sum(min(n, found[t]) for t, n in truth.items())
    print(f"{100.0 * hits / max(1, sum(truth.values())):.1f}")


main()
