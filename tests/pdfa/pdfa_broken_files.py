#!/usr/bin/python3
"""The broken-file table of the PDF/A checker: each row spoils one rule in a
good PDF/A file (edited with pikepdf, or byte for byte where qpdf would
mend the fault on saving) and the checker must reject the result naming
that rule.

    pdfa_broken_files.py WORK_DIR GOOD_2U_RED GOOD_1B [GREY_ICC]

GOOD_2U_RED: a PDF/A-2u file with a JPEG 2000 colour page and a red (shown)
text layer; GOOD_1B: a PDF/A-1b file with a text layer. Prints a line per
row and exits 1 when a good file fails or a broken one is not rejected by
its rule.
"""
import os
import subprocess
import sys

import pikepdf
from pikepdf import Name

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "pdfa_check.py")


def run_checker(path):
    done = subprocess.run([sys.executable, CHECKER, path], capture_output=True, text=True)
    rules = [line.split(":", 1)[0] for line in done.stdout.splitlines() if ":" in line]
    return done.returncode, rules, done.stdout + done.stderr


# ---------------------------------------------------------------- editors

def raw_replace(old, new):
    assert len(old) == len(new)

    def edit(src, dst):
        data = open(src, "rb").read()
        assert old in data, "%r not in %s" % (old, src)
        open(dst, "wb").write(data.replace(old, new, 1))
    return edit


def with_pdf(change, **save):
    def edit(src, dst):
        with pikepdf.open(src) as pdf:
            change(pdf)
            pdf.save(dst, **save)
    return edit


def first_image(pdf):
    for page in pdf.pages:
        for _, obj in page.images.items():
            return obj
    raise AssertionError("no image")


def first_type0(pdf):
    for page in pdf.pages:
        for _, font in page.obj.Resources.get("/Font", {}).items():
            if font.get("/Subtype") == Name.Type0:
                return font
    raise AssertionError("no Type0 font")


def set_xmp(pdf, old, new):
    data = pdf.Root.Metadata.read_bytes()
    assert old in data
    pdf.Root.Metadata.write(data.replace(old, new))


def drop_key(getter, key):
    def change(pdf):
        del getter(pdf)[key]
    return change


def second_colour_box(pdf):
    # A JP2 whose header box gets a second colour specification, neither of
    # them marked as the one to use.
    img = first_image(pdf)
    data = bytes(img.read_raw_bytes())
    at = 12
    while at + 8 <= len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        if data[at + 4:at + 8] == b"jp2h":
            colr = b"colr" + bytes([1, 0, 0]) + (16).to_bytes(4, "big")
            box = (len(colr) + 4).to_bytes(4, "big") + colr
            body = data[at + 8:at + length]
            # Both specifications lose their first-choice mark.
            body = body.replace(b"colr\x01\x00\x01", b"colr\x01\x00\x00")
            new = (length + len(box)).to_bytes(4, "big") + b"jp2h" + body + box
            data = data[:at] + new + data[at + length:]
            break
        at += length
    else:
        raise AssertionError("no jp2h box")
    img.write(data, filter=Name.JPXDecode)


def notdef_in_content(pdf):
    page = pdf.pages[0]
    ops = pikepdf.parse_content_stream(page)
    out = []
    done = False
    for operands, operator in ops:
        if not done and str(operator) == "Tj":
            operands = [pikepdf.String(b"\x00\x00")]
            done = True
        out.append((operands, operator))
    assert done
    page.obj.Contents = pdf.make_stream(pikepdf.unparse_content_stream(out))


def grey_intent(icc_path):
    def change(pdf):
        data = open(icc_path, "rb").read()
        intent = pdf.Root.OutputIntents[0]
        stream = pdf.make_stream(data)
        stream.N = 1
        intent.DestOutputProfile = stream
    return change


def javascript_open(pdf):
    pdf.Root.OpenAction = pikepdf.Dictionary(S=Name.JavaScript, JS=pikepdf.String("app.alert(1)"))


def wrong_widths(pdf):
    cid = first_type0(pdf).DescendantFonts[0]
    cid.W = pikepdf.Array()
    cid.DW = 123


def attach_file(pdf):
    spec = pikepdf.Dictionary(Type=Name.Filespec, F=pikepdf.String("a.txt"),
                              EF=pikepdf.Dictionary(F=pdf.make_stream(b"x")))
    pdf.Root.Names = pikepdf.Dictionary(
        EmbeddedFiles=pikepdf.Dictionary(Names=pikepdf.Array([pikepdf.String("a.txt"), spec])))


def encrypt(src, dst):
    with pikepdf.open(src) as pdf:
        pdf.save(dst, encryption=pikepdf.Encryption(owner="owner", user=""))


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    work, good2u, good1b = argv[1], argv[2], argv[3]
    grey_icc = argv[4] if len(argv) > 4 else "/usr/share/color/icc/Gray.icc"
    rows = [
        ("header", good2u, raw_replace(b"%\xE2\xE3\xCF\xD3", b"%abcd")),
        ("trailer-id", good2u, raw_replace(b"/ID[", b"/IX[")),
        ("no-encryption", good2u, encrypt),
        ("metadata", good2u, with_pdf(drop_key(lambda p: p.Root, "/Metadata"))),
        ("pdfa-identification", good2u,
         with_pdf(lambda p: set_xmp(p, b"<pdfaid:part>2<", b"<pdfaid:part>4<"))),
        ("info-agrees", good2u,
         with_pdf(lambda p: setattr(p.trailer.Info, "Author", pikepdf.String("someone else")))),
        ("output-intent", good2u, with_pdf(drop_key(lambda p: p.Root, "/OutputIntents"))),
        ("output-intent", good2u,
         with_pdf(lambda p: setattr(p.Root.OutputIntents[0].DestOutputProfile, "N", 4))),
        ("device-colour", good2u, with_pdf(grey_intent(grey_icc))),
        ("jpx", good2u, with_pdf(second_colour_box)),
        ("pdfa1-no-jpx", good2u,
         with_pdf(lambda p: set_xmp(p, b"<pdfaid:part>2<", b"<pdfaid:part>1<"))),
        ("interpolate", good2u, with_pdf(lambda p: setattr(first_image(p), "Interpolate", True))),
        ("actions", good2u, with_pdf(javascript_open)),
        ("embedded-files", good2u, with_pdf(attach_file)),
        ("font-embedded", good2u,
         with_pdf(drop_key(lambda p: first_type0(p).DescendantFonts[0].FontDescriptor,
                           "/FontFile2"))),
        ("font-widths", good2u, with_pdf(wrong_widths)),
        ("notdef", good2u, with_pdf(notdef_in_content)),
        ("tounicode", good2u, with_pdf(drop_key(first_type0, "/ToUnicode"))),
        ("cidset", good1b,
         with_pdf(drop_key(lambda p: first_type0(p).DescendantFonts[0].FontDescriptor,
                           "/CIDSet"))),
        ("pdf14-structure", good1b,
         lambda s, d: with_pdf(lambda p: None,
                               object_stream_mode=pikepdf.ObjectStreamMode.generate)(s, d)),
        ("limits", good1b, with_pdf(lambda p: setattr(p.pages[0].obj, "UserUnit", 2))),
    ]
    failures = 0
    for good in (good2u, good1b):
        status, rules, text = run_checker(good)
        if status != 0:
            print("GOOD FILE REJECTED %s:\n%s" % (good, text))
            failures += 1
    for n, (rule, source, edit) in enumerate(rows):
        target = os.path.join(work, "broken-%02d-%s.pdf" % (n, rule))
        edit(source, target)
        status, rules, text = run_checker(target)
        if status == 1 and rule in rules:
            print("rejected as expected: %-20s %s" % (rule, text.splitlines()[rules.index(rule)]))
        else:
            print("NOT REJECTED BY %s (status %d): %s\n%s" % (rule, status, target, text))
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
