#!/usr/bin/env python3
"""Helpers of wild_pages.sh.

wild_score.py score LANG READING.tsv
    prints how much of a page Tesseract read with confidence: the tokens
    (words; characters for Chinese and Japanese, as recall.py counts them)
    of the words whose confidence is 50 or more. It tells the better of
    two readings of one page when there is no true text.
wild_score.py summary ROWS.tsv
    prints the medians of the rows wild_pages.sh wrote, for all pages and
    for the tune and held sets apart.
wild_score.py table ROWS.tsv...
    prints the rows of one or more runs (WILD_ROWS files) page by page, the
    tune set first and the held set apart, then their summary.
"""
import statistics
import sys
import unicodedata

CJK = ("chi_sim", "chi_tra", "jpn")


def tokens(lang, text):
    text = unicodedata.normalize("NFKC", text)
    if lang in CJK:
        return [c for c in text if not c.isspace() and not unicodedata.category(c).startswith("P")]
    out = []
    for word in text.split():
        word = "".join(c for c in word if not unicodedata.category(c).startswith("P"))
        if word:
            out.append(word)
    return out


def score(lang, path):
    total = 0
    with open(path, encoding="utf-8", errors="replace") as f:
        header = f.readline().rstrip("\n").split("\t")
        conf_at, text_at = header.index("conf"), header.index("text")
        for line in f:
            cells = line.rstrip("\n").split("\t")
            if len(cells) <= text_at:
                continue
            try:
                conf = float(cells[conf_at])
            except ValueError:
                continue
            if conf >= 50:
                total += len(tokens(lang, cells[text_at]))
    print(total)


def number(cell):
    try:
        return float(cell)
    except ValueError:
        return None


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(value, width=6, digits=1):
    return f"{value:{width}.{digits}f}" if value is not None else f"{'-':>{width}}"


def read_rows(paths):
    rows = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            header = f.readline().rstrip("\n").split("\t")
            rows += [dict(zip(header, line.rstrip("\n").split("\t"))) for line in f if line.strip()]
    return rows


def summary(rows):
    groups = [("all", rows), ("tune", [r for r in rows if r["set"] == "tune"]),
              ("held", [r for r in rows if r["set"] == "held"])]
    print(f"{'set':<5} {'pages':>5} {'best':>6} {'pix_pt':>6} {'pix_mu':>6} {'ocrmy':>6}"
          f" {'low_pt':>6} {'low':>4} {'turned':>6} {'t_pix':>6} {'t_tess':>6} {'t_ocrmy':>7}"
          f" {'pix/tess':>8}")
    for name, group in groups:
        if not group:
            continue
        best = [max(v for v in (number(r["tess"]), number(r["tess_vert"])) if v is not None)
                if number(r["tess"]) is not None or number(r["tess_vert"]) is not None else None
                for r in group]
        pix = [number(r["pix_pt"]) for r in group]
        pix_mu = [number(r["pix_mu"]) for r in group]
        # low_pt: pdftotext's text more than a point below the better plain
        # reading; low: mutool's too, so the text layer itself lacks the words.
        low_pt = sum(1 for b, p in zip(best, pix) if b is not None and (p is None or p < b - 1.0))
        low = sum(1 for b, p, m in zip(best, pix, pix_mu) if b is not None
                  and (p is None or p < b - 1.0) and (m is None or m < b - 1.0))
        # An upright page is one whose best plain reading was at turn 0.
        turned = sum(1 for r in group if r["best_turn"] == "0" and r["rot"] not in ("0", "-"))
        upright = sum(1 for r in group if r["best_turn"] == "0")
        t_pix = median([number(r["t_pix"]) for r in group])
        t_tess = median([number(r["t_tess"]) for r in group])
        ratios = [number(r["t_pix"]) / number(r["t_tess"]) for r in group
                  if number(r["t_pix"]) and number(r["t_tess"])]
        print(f"{name:<5} {len(group):>5} {fmt(median(best))} {fmt(median(pix))}"
              f" {fmt(median([number(r['pix_mu']) for r in group]))}"
              f" {fmt(median([number(r['ocrmypdf']) for r in group]))} {low_pt:>6} {low:>4}"
              f" {f'{turned}/{upright}':>6} {fmt(t_pix)} {fmt(t_tess)}"
              f" {fmt(median([number(r['t_ocrmypdf']) for r in group]), 7)}"
              f" {fmt(median(ratios), 8, 2)}")


def low_flag(row):
    values = [number(row[k]) for k in ("tess", "tess_vert")]
    values = [v for v in values if v is not None]
    if not values:
        return ""
    best = max(values)
    pt, mu = number(row["pix_pt"]), number(row["pix_mu"])
    below_pt = pt is None or pt < best - 1.0
    below_mu = mu is None or mu < best - 1.0
    return "LOW" if below_pt and below_mu else ("pt" if below_pt else "")


def table(rows):
    columns = ("page", "lang", "ref", "best_turn", "tess", "tess_vert", "pix_pt", "pix_mu", "rot",
               "ocrmypdf", "t_pix", "t_tess", "t_ocrmypdf")
    for name in ("tune", "held"):
        print(f"{name} set")
        print(f"{'page':<36} {'lang':<7} {'ref':<5} {'turn':>4} {'tess':>6} {'vert':>6} {'pix_pt':>6}"
              f" {'pix_mu':>6} {'rot':>4} {'ocrmy':>6} {'t_pix':>6} {'t_tess':>6} {'t_ocrmy':>7} low")
        for r in rows:
            if r["set"] == name:
                c = [r[k] for k in columns]
                print(f"{c[0]:<36} {c[1]:<7} {c[2]:<5} {c[3]:>4} {c[4]:>6} {c[5]:>6} {c[6]:>6}"
                      f" {c[7]:>6} {c[8]:>4} {c[9]:>6} {c[10]:>6} {c[11]:>6} {c[12]:>7} {low_flag(r)}")
        print()
    summary(rows)


def main():
    if sys.argv[1] == "table":
        table(read_rows(sys.argv[2:]))
    elif sys.argv[1] == "score":
        score(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "summary":
        summary(read_rows(sys.argv[2:]))
    else:
        sys.exit(__doc__)


main()
