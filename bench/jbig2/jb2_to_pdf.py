#!/usr/bin/env python3
"""jb2_to_pdf.py IN.jb2 OUT.pdf -- wraps one JBIG2 file (as bin/jbig2 writes
it) in a one-page PDF with the JBIG2Decode filter, so that a PDF renderer
(mutool draw) can be checked on our streams. PDF wants the embedded
organisation: no file header, no end-of-page or end-of-file segments."""
import struct
import sys


def segments(data):
    if data[:8] != b"\x97JB2\r\n\x1a\n":
        raise SystemExit("not a JBIG2 file")
    flags = data[8]
    pos = 9 if flags & 2 else 13
    while pos < len(data):
        start = pos
        number, = struct.unpack(">I", data[pos:pos + 4])
        seg_flags = data[pos + 4]
        pos += 5
        count = data[pos] >> 5
        if count == 7:
            raise SystemExit("long referred-to form not expected")
        pos += 1
        pos += count * (1 if number <= 256 else 2 if number <= 65536 else 4)
        pos += 4 if seg_flags & 0x40 else 1
        length, = struct.unpack(">I", data[pos:pos + 4])
        pos += 4 + length
        yield seg_flags & 0x3F, data[start:pos]


def main():
    data = open(sys.argv[1], "rb").read()
    width = height = 0
    parts = []
    for kind, raw in segments(data):
        if kind == 48:
            header_len = len(raw) - 19
            width, height = struct.unpack(">II", raw[header_len:header_len + 8])
        if kind in (49, 51):
            continue
        parts.append(raw)
    stream = b"".join(parts)
    content = b"q %d 0 0 %d 0 0 cm /Im0 Do Q" % (width, height)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>" % (width, height),
        b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode /Length %d >>\nstream\n" % (width, height, len(stream)) + stream + b"\nendstream",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    ]
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    open(sys.argv[2], "wb").write(out)


main()
