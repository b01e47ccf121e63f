#!/usr/bin/python3
"""Judges a PDF against the PDF/A rules that can apply to scanned pages with
an OCR text layer, reading it with qpdf (through pikepdf), which did not
write it. The level is the one the file claims in its XMP metadata
(pdfaid:part and pdfaid:conformance), as validators take it.

    pdfa_check.py FILE.pdf [--expect 2u|2b|1b]

Prints one line per broken rule, "RULE: what is wrong", and exits 1 when
any rule is broken, 0 when none is, 2 when the file cannot be read at all.
"""
import re
import struct
import sys
import xml.etree.ElementTree as ET

import pikepdf
from pikepdf import Name

NS = {
    "x": "adobe:ns:meta/",
    "rdf": "http://www.w3.org/1999/02/22-rdf-syntax-ns#",
    "pdfaid": "http://www.aiim.org/pdfa/ns/id/",
    "dc": "http://purl.org/dc/elements/1.1/",
    "xmp": "http://ns.adobe.com/xap/1.0/",
    "pdf": "http://ns.adobe.com/pdf/1.3/",
}
RDF = "{%s}" % NS["rdf"]


class Findings:
    def __init__(self):
        self.items = []

    def fail(self, rule, why):
        if (rule, why) not in self.items:
            self.items.append((rule, why))


# ---------------------------------------------------------------- file level

def check_file_structure(raw, part, f):
    header = re.match(rb"%PDF-1\.([0-9])\r?\n", raw)
    if not header:
        f.fail("header", "the file does not begin with %PDF-1.n and an end of line")
    else:
        minor = int(header.group(1))
        if minor > (4 if part == 1 else 7):
            f.fail("header", "version 1.%d is beyond what PDF/A-%d is based on" % (minor, part))
        rest = raw[header.end():header.end() + 64]
        comment = re.match(rb"%([^\r\n]*)\r?\n", rest)
        if not comment or sum(1 for b in comment.group(1)[:4] if b > 127) < 4:
            f.fail("header", "no comment of at least four bytes above 127 on the second line")
    if not re.search(rb"%%EOF(\r\n|\r|\n)?$", raw[-8:]):
        f.fail("end-of-file", "something follows %%EOF other than one end of line")
    if part == 1 and (re.search(rb"/Type\s*/XRef\b", raw) or re.search(rb"/Type\s*/ObjStm\b", raw)):
        f.fail("pdf14-structure", "cross-reference or object streams, which PDF 1.4 lacks")


def check_trailer(pdf, f):
    if pdf.is_encrypted or "/Encrypt" in pdf.trailer:
        f.fail("no-encryption", "the file is encrypted")
    ident = pdf.trailer.get("/ID")
    if not isinstance(ident, pikepdf.Array) or len(ident) != 2 or \
            not all(isinstance(i, pikepdf.String) for i in ident):
        f.fail("trailer-id", "the trailer has no /ID of two strings")


# ---------------------------------------------------------------- metadata

def pdf_date_to_xmp(text):
    m = re.match(r"D:(\d{4})(\d{2})?(\d{2})?(\d{2})?(\d{2})?(\d{2})?(Z|[+-]\d{2}'?\d{2}'?)?", text)
    if not m:
        return None
    y, mo, d, h, mi, s, zone = m.groups()
    out = "%s-%s-%sT%s:%s:%s" % (y, mo or "01", d or "01", h or "00", mi or "00", s or "00")
    if zone == "Z":
        out += "Z"
    elif zone:
        digits = zone.replace("'", "")
        out += "%s:%s" % (digits[:3], digits[3:5])
    return out


def xmp_values(root):
    """Property name -> text, for simple properties and the first item of
    Seq/Alt/Bag arrays; also name -> item count for arrays."""
    values, counts = {}, {}
    for desc in root.iter(RDF + "Description"):
        for attr, value in desc.attrib.items():
            if not attr.startswith(RDF):
                values[attr] = value
        for prop in desc:
            items = [li for li in prop.iter(RDF + "li")]
            if items:
                values[prop.tag] = items[0].text or ""
                counts[prop.tag] = len(items)
            else:
                values[prop.tag] = prop.text or ""
    return values, counts


def q(prefix, name):
    return "{%s}%s" % (NS[prefix], name)


def read_metadata(pdf, f):
    meta = pdf.Root.get("/Metadata")
    if not isinstance(meta, pikepdf.Stream):
        f.fail("metadata", "the catalog has no /Metadata stream")
        return None
    if meta.get("/Type") != Name.Metadata or meta.get("/Subtype") != Name.XML:
        f.fail("metadata", "the metadata stream is not /Type/Metadata /Subtype/XML")
    for key in ("/F", "/FFilter", "/FDecodeParms"):
        if key in meta:
            f.fail("metadata", "the metadata stream has %s" % key)
    data = meta.read_bytes()
    head = re.search(rb"<\?xpacket begin=([^?]*)\?>", data)
    if not head:
        f.fail("metadata", "the XMP has no xpacket header")
    elif b"bytes=" in head.group(1) or b"encoding=" in head.group(1):
        f.fail("metadata", "the xpacket header has a bytes or encoding attribute")
    try:
        return ET.fromstring(data[data.find(b"<x:xmpmeta"):data.rfind(b"</x:xmpmeta>") + 12]
                             if b"<x:xmpmeta" in data else data)
    except ET.ParseError as e:
        f.fail("metadata", "the XMP is not well-formed XML (%s)" % e)
        return None


def claimed_level(values):
    part = values.get(q("pdfaid", "part"))
    conformance = values.get(q("pdfaid", "conformance"))
    return part, conformance


def check_identification(values, expect, f):
    part, conformance = claimed_level(values)
    if part not in ("1", "2") or conformance not in ("A", "B", "U"):
        f.fail("pdfa-identification",
               "pdfaid:part %r and pdfaid:conformance %r name no PDF/A level" % (part, conformance))
        return None, None
    if part == "1" and conformance == "U":
        f.fail("pdfa-identification", "PDF/A-1 has no level U")
    if expect and (part + conformance.lower()) != expect:
        f.fail("pdfa-identification",
               "the file claims PDF/A-%s%s, not PDF/A-%s" % (part, conformance.lower(), expect))
    return int(part), conformance


INFO_TO_XMP = {
    "/Title": q("dc", "title"),
    "/Author": q("dc", "creator"),
    "/Subject": q("dc", "description"),
    "/Keywords": q("pdf", "Keywords"),
    "/Creator": q("xmp", "CreatorTool"),
    "/Producer": q("pdf", "Producer"),
}


def check_info_agrees(pdf, values, counts, f):
    info = pdf.trailer.get("/Info")
    if info is None:
        return
    for key, prop in INFO_TO_XMP.items():
        if key not in info:
            continue
        text = str(info[key])
        if prop not in values:
            f.fail("info-agrees", "%s is in the document information but not in the XMP" % key)
        elif values[prop] != text:
            f.fail("info-agrees", "%s %r differs from the XMP's %r" % (key, text, values[prop]))
        elif key == "/Author" and counts.get(prop, 1) != 1:
            f.fail("info-agrees", "dc:creator has %d entries for one /Author" % counts[prop])
    for key, prop in (("/CreationDate", q("xmp", "CreateDate")),
                      ("/ModDate", q("xmp", "ModifyDate"))):
        if key not in info:
            continue
        want = pdf_date_to_xmp(str(info[key]))
        got = values.get(prop)
        if got is None:
            f.fail("info-agrees", "%s is in the document information but not in the XMP" % key)
        elif want is None or got.replace("+00:00", "Z") != want.replace("+00:00", "Z"):
            f.fail("info-agrees", "%s %r differs from the XMP's %r" % (key, str(info[key]), got))


# ---------------------------------------------------------------- colour

def icc_facts(data):
    if len(data) < 132 or data[36:40] != b"acsp":
        return None
    size = struct.unpack(">I", data[:4])[0]
    return {"size_ok": size == len(data), "major": data[8], "class": data[12:16],
            "space": data[16:20]}


SPACE_COMPONENTS = {b"GRAY": 1, b"RGB ": 3, b"CMYK": 4}


def check_output_intent(pdf, part, f):
    """The output intent's colour space ("GRAY", "RGB ", "CMYK") or None."""
    intents = pdf.Root.get("/OutputIntents")
    pdfa = [i for i in intents if i.get("/S") == Name("/GTS_PDFA1")] if intents else []
    if not pdfa:
        f.fail("output-intent", "no output intent of subtype GTS_PDFA1")
        return None
    spaces, profiles = set(), set()
    for intent in pdfa:
        if "/OutputConditionIdentifier" not in intent:
            f.fail("output-intent", "the output intent has no OutputConditionIdentifier")
        profile = intent.get("/DestOutputProfile")
        if not isinstance(profile, pikepdf.Stream):
            f.fail("output-intent", "the output intent embeds no ICC profile")
            continue
        data = profile.read_bytes()
        profiles.add(data)
        facts = icc_facts(data)
        if facts is None or not facts["size_ok"]:
            f.fail("output-intent", "the embedded profile is not a whole ICC profile")
            continue
        if facts["space"] not in SPACE_COMPONENTS:
            f.fail("output-intent", "profile colour space %r is not grey, RGB or CMYK" % facts["space"])
            continue
        if facts["class"] not in (b"mntr", b"prtr"):
            f.fail("output-intent", "profile class %r is not an output device" % facts["class"])
        if int(profile.get("/N", 0)) != SPACE_COMPONENTS[facts["space"]]:
            f.fail("output-intent", "/N %s disagrees with the profile's colour space %r"
                   % (profile.get("/N"), facts["space"]))
        if facts["major"] > (2 if part == 1 else 4):
            f.fail("output-intent", "profile version %d is newer than PDF/A-%d admits"
                   % (facts["major"], part))
        spaces.add(facts["space"])
    if len(profiles) > 1:
        f.fail("output-intent", "several output intents with different profiles")
    return next(iter(spaces)) if len(spaces) == 1 else None


def device_space_allowed(space, intent, f, where):
    if space == "/DeviceRGB" and intent != b"RGB ":
        f.fail("device-colour", "%s uses DeviceRGB without an RGB output intent" % where)
    elif space == "/DeviceCMYK" and intent != b"CMYK":
        f.fail("device-colour", "%s uses DeviceCMYK without a CMYK output intent" % where)
    elif space == "/DeviceGray" and intent is None:
        f.fail("device-colour", "%s uses DeviceGray without an output intent" % where)


def colour_space_names(cs):
    if isinstance(cs, pikepdf.Name):
        return [str(cs)]
    if isinstance(cs, pikepdf.Array) and len(cs) > 0:
        family = str(cs[0])
        if family == "/Indexed" and len(cs) > 1:
            return colour_space_names(cs[1])
        if family == "/ICCBased":
            return []
        return [family]
    return []


# ---------------------------------------------------------------- JPEG 2000

def jpx_boxes(data, start, end):
    at = start
    while at + 8 <= end:
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        header = 8
        if length == 1:
            length = struct.unpack(">Q", data[at + 8:at + 16])[0]
            header = 16
        elif length == 0:
            length = end - at
        if length < header or at + length > end:
            return
        yield kind, at + header, at + length
        at += length


def check_jpx(data, where, f):
    channels, depths, specs = None, [], []
    codestream = None
    if data[:2] == b"\xff\x4f":
        codestream = 0
    else:
        for kind, body, end in jpx_boxes(data, 0, len(data)):
            if kind == b"jp2h":
                for k2, b2, e2 in jpx_boxes(data, body, end):
                    if k2 == b"ihdr":
                        channels = struct.unpack(">H", data[b2 + 8:b2 + 10])[0]
                    elif k2 == b"colr":
                        specs.append(data[b2:e2])
            elif kind == b"jp2c":
                codestream = body
    if codestream is not None and data[codestream + 2:codestream + 4] == b"\xff\x51":
        count = struct.unpack(">H", data[codestream + 40:codestream + 42])[0]
        channels = channels or count
        for i in range(count):
            depths.append((data[codestream + 42 + 3 * i] & 0x7F) + 1)
    if channels not in (1, 3, 4):
        f.fail("jpx", "%s has %s colour channels (1, 3 or 4 allowed)" % (where, channels))
    if len(set(depths)) > 1:
        f.fail("jpx", "%s has channels of different bit depths %s" % (where, depths))
    if any(d > 38 for d in depths):
        f.fail("jpx", "%s has a bit depth beyond 38" % where)
    if len(specs) > 1 and sum(1 for s in specs if len(s) > 2 and s[2] == 1) != 1:
        f.fail("jpx", "%s has %d colour specifications, not exactly one with APPROX 1"
               % (where, len(specs)))
    for s in specs:
        if not s or s[0] not in (1, 2, 3):
            f.fail("jpx", "%s has colour specification method %s" % (where, s[0] if s else None))
        elif s[0] == 1 and len(s) >= 7 and struct.unpack(">I", s[3:7])[0] == 19:
            f.fail("jpx", "%s uses the CIEJab enumerated colour space" % where)


# ---------------------------------------------------------------- images

def check_image(img, part, intent, f, where):
    if img.get("/Interpolate") is True or str(img.get("/Interpolate")) == "True":
        f.fail("interpolate", "%s has /Interpolate true" % where)
    for key in ("/Alternates", "/OPI"):
        if key in img:
            f.fail("image-keys", "%s has %s" % (where, key))
    bpc = img.get("/BitsPerComponent")
    if bpc is not None and int(bpc) not in ((1, 2, 4, 8) if part == 1 else (1, 2, 4, 8, 16)):
        f.fail("image-keys", "%s has %s bits per component" % (where, bpc))
    filters = img.get("/Filter")
    filters = [str(x) for x in filters] if isinstance(filters, pikepdf.Array) else \
        ([str(filters)] if filters is not None else [])
    if "/LZWDecode" in filters:
        f.fail("filters", "%s is LZW coded" % where)
    if "/JPXDecode" in filters:
        if part == 1:
            f.fail("pdfa1-no-jpx", "%s is JPEG 2000, which PDF/A-1 does not admit" % where)
        else:
            check_jpx(img.read_raw_bytes(), where, f)
    if part == 1 and ("/SMask" in img):
        f.fail("pdfa1-no-transparency", "%s has a soft mask" % where)
    if "/ColorSpace" in img:
        for name in colour_space_names(img.ColorSpace):
            device_space_allowed(name, intent, f, where)


# ---------------------------------------------------------------- fonts

def sfnt_tables(data):
    if len(data) < 12:
        return {}
    count = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(count):
        entry = 12 + 16 * i
        if entry + 16 > len(data):
            break
        tag, _, offset, length = struct.unpack(">4sIII", data[entry:entry + 16])
        tables[tag] = data[offset:offset + length]
    return tables


class FontProgramFacts:
    def __init__(self, data):
        t = sfnt_tables(data)
        self.ok = all(k in t for k in (b"head", b"hhea", b"hmtx", b"maxp"))
        if not self.ok:
            return
        self.units = struct.unpack(">H", t[b"head"][18:20])[0] or 1000
        self.glyphs = struct.unpack(">H", t[b"maxp"][4:6])[0]
        metrics = struct.unpack(">H", t[b"hhea"][34:36])[0]
        hmtx = t[b"hmtx"]
        self.advances = [struct.unpack(">H", hmtx[4 * i:4 * i + 2])[0]
                         for i in range(min(metrics, len(hmtx) // 4))]
        self.loca, self.glyf = [], t.get(b"glyf", b"")
        loca = t.get(b"loca", b"")
        if struct.unpack(">h", t[b"head"][50:52])[0] == 0:
            self.loca = [2 * struct.unpack(">H", loca[i:i + 2])[0] for i in range(0, len(loca) - 1, 2)]
        else:
            self.loca = [struct.unpack(">I", loca[i:i + 4])[0] for i in range(0, len(loca) - 3, 4)]

    def outline(self, gid):
        if gid + 1 >= len(self.loca):
            return b""
        return self.glyf[self.loca[gid]:self.loca[gid + 1]]

    def copies_notdef(self, gid):
        """A subset may carry .notdef's outline under another glyph number:
        showing it is showing .notdef all the same."""
        shape = self.outline(gid)
        return gid != 0 and len(shape) > 0 and shape == self.outline(0)

    def width(self, gid):
        if not self.advances:
            return 0
        adv = self.advances[gid] if gid < len(self.advances) else self.advances[-1]
        return adv * 1000.0 / self.units


def parse_w(w):
    widths = {}
    if w is None:
        return widths
    items = list(w)
    i = 0
    while i < len(items):
        first = int(items[i])
        if i + 1 < len(items) and isinstance(items[i + 1], pikepdf.Array):
            for k, v in enumerate(items[i + 1]):
                widths[first + k] = float(v)
            i += 2
        else:
            last, v = int(items[i + 1]), float(items[i + 2])
            for c in range(first, last + 1):
                widths[c] = v
            i += 3
    return widths


def parse_tounicode(data):
    mapping = {}
    text = data.decode("latin-1")

    def hexval(h):
        return int(h, 16)

    def chars(h):
        raw = bytes.fromhex(h)
        return raw.decode("utf-16-be", errors="replace")

    for block in re.findall(r"beginbfchar(.*?)endbfchar", text, re.S):
        for src, dst in re.findall(r"<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]*)>", block):
            mapping[hexval(src)] = chars(dst)
    for block in re.findall(r"beginbfrange(.*?)endbfrange", text, re.S):
        for lo, hi, rest in re.findall(r"<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>\s*(<[0-9A-Fa-f]*>|\[[^\]]*\])",
                                       block):
            lo, hi = hexval(lo), hexval(hi)
            if rest.startswith("["):
                for k, d in enumerate(re.findall(r"<([0-9A-Fa-f]*)>", rest)):
                    mapping[lo + k] = chars(d)
            else:
                start = bytes.fromhex(rest[1:-1])
                base = int.from_bytes(start, "big") if start else 0
                for c in range(lo, hi + 1):
                    v = base + (c - lo)
                    mapping[c] = v.to_bytes(len(start) or 2, "big").decode("utf-16-be", "replace")
    return mapping


class FontUse:
    """What the pages do with one font dictionary: (code, rendering mode)."""

    def __init__(self, font):
        self.font = font
        self.codes = []  # (code, rendering)


def codes_of(font, data):
    if font.get("/Subtype") == Name.Type0:
        return [int.from_bytes(data[i:i + 2], "big") for i in range(0, len(data) - 1, 2)]
    return list(data)


def collect_text(pdf, intent, f):
    uses = {}
    for number, page in enumerate(pdf.pages, 1):
        resources = page.obj.get("/Resources", pikepdf.Dictionary())
        fonts = resources.get("/Font", pikepdf.Dictionary())
        font, rendering, depth = None, 0, 0
        for operands, operator in pikepdf.parse_content_stream(page):
            op = str(operator)
            if op == "q":
                depth += 1
                if depth > 28:
                    f.fail("limits", "page %d nests q deeper than 28" % number)
            elif op == "Q":
                depth -= 1
            elif op == "Tf":
                font = fonts.get(str(operands[0]))
            elif op == "Tr":
                rendering = int(operands[0])
            elif op in ("rg", "RG"):
                device_space_allowed("/DeviceRGB", intent, f, "page %d's content" % number)
            elif op in ("k", "K"):
                device_space_allowed("/DeviceCMYK", intent, f, "page %d's content" % number)
            elif op in ("g", "G"):
                device_space_allowed("/DeviceGray", intent, f, "page %d's content" % number)
            elif op in ("Tj", "'", '"', "TJ") and font is not None:
                strings = []
                if op == "TJ":
                    strings = [s for s in operands[0] if isinstance(s, pikepdf.String)]
                else:
                    strings = [operands[-1]]
                use = uses.setdefault(font.objgen, FontUse(font))
                for s in strings:
                    for code in codes_of(font, bytes(s)):
                        use.codes.append((code, rendering))
    return uses


def check_font(use, part, conformance, f):
    font = use.font
    name = str(font.get("/BaseFont", "?"))
    where = "font %s" % name
    codes = use.codes
    visible = [c for c, r in codes if r != 3]
    if font.get("/Subtype") == Name.Type0:
        descendant = font.DescendantFonts[0]
        descriptor = descendant.get("/FontDescriptor")
        program = None
        if descriptor is not None:
            for key in ("/FontFile2", "/FontFile3", "/FontFile"):
                if key in descriptor:
                    program = descriptor[key].read_bytes()
        if program is None:
            if visible:
                f.fail("font-embedded", "%s is shown but not embedded" % where)
            return
        facts = FontProgramFacts(program)
        if not facts.ok:
            f.fail("font-embedded", "%s embeds no usable TrueType program" % where)
            return
        if descendant.get("/Subtype") == Name.CIDFontType2:
            gidmap = descendant.get("/CIDToGIDMap")
            if gidmap is None:
                f.fail("font-cidtogid", "%s has no CIDToGIDMap" % where)
                to_gid = lambda c: c  # noqa: E731
            elif isinstance(gidmap, pikepdf.Stream):
                table = gidmap.read_bytes()
                to_gid = lambda c: int.from_bytes(table[2 * c:2 * c + 2], "big") \
                    if 2 * c + 2 <= len(table) else 0  # noqa: E731
            else:
                to_gid = lambda c: c  # noqa: E731
        else:
            to_gid = lambda c: c  # noqa: E731
        widths = parse_w(descendant.get("/W"))
        default = float(descendant.get("/DW", 1000))
        for code, rendering in sorted(set(codes)):
            gid = to_gid(code)
            if gid == 0 or gid >= facts.glyphs:
                f.fail("notdef", "%s shows code %d, which is .notdef (glyph %d)" % (where, code, gid))
                continue
            if facts.copies_notdef(gid):
                f.fail("notdef", "%s shows code %d, whose glyph %d is a copy of .notdef"
                       % (where, code, gid))
                continue
            if rendering == 3:
                continue  # widths of invisible text are not judged
            declared = widths.get(code, default)
            if abs(declared - facts.width(gid)) > 1:
                f.fail("font-widths", "%s gives code %d width %g, its program %g"
                       % (where, code, declared, facts.width(gid)))
        subset = re.match(r"/[A-Z]{6}\+", name) is not None
        cidset = descriptor.get("/CIDSet")
        if part == 1 and subset and cidset is None:
            f.fail("cidset", "%s is a CID font subset without a CIDSet" % where)
        if cidset is not None:
            bits = cidset.read_bytes()
            for gid in range(facts.glyphs):
                if gid // 8 >= len(bits) or not bits[gid // 8] & (0x80 >> (gid % 8)):
                    f.fail("cidset", "%s's CIDSet leaves out CID %d of its program" % (where, gid))
                    break
    else:
        descriptor = font.get("/FontDescriptor")
        embedded = descriptor is not None and any(
            k in descriptor for k in ("/FontFile", "/FontFile2", "/FontFile3"))
        if font.get("/Subtype") != Name.Type3 and not embedded and visible:
            f.fail("font-embedded", "%s is shown but not embedded" % where)
    if conformance == "U":
        tounicode = font.get("/ToUnicode")
        if tounicode is None:
            f.fail("tounicode", "%s has no ToUnicode map" % where)
            return
        mapping = parse_tounicode(tounicode.read_bytes())
        for code in sorted(set(c for c, _ in codes)):
            text = mapping.get(code)
            if not text or text in ("\x00", "\ufeff", "\ufffe"):
                f.fail("tounicode", "%s maps code %d to no Unicode text" % (where, code))


# ---------------------------------------------------------------- actions etc.

FORBIDDEN_ACTIONS = {"/Launch", "/Sound", "/Movie", "/ResetForm", "/ImportData", "/JavaScript",
                     "/Hide", "/SetOCGState", "/Rendition", "/Trans", "/GoTo3DView"}


def check_actions(pdf, part, f):
    root = pdf.Root
    if "/AA" in root:
        f.fail("actions", "the catalog has additional actions")
    action = root.get("/OpenAction")
    if isinstance(action, pikepdf.Dictionary) and str(action.get("/S")) in FORBIDDEN_ACTIONS:
        f.fail("actions", "the catalog opens with a %s action" % action.get("/S"))
    names = root.get("/Names")
    if names is not None and "/JavaScript" in names:
        f.fail("actions", "the document carries JavaScript")
    if names is not None and "/EmbeddedFiles" in names:
        f.fail("embedded-files", "the document embeds files")
    for number, page in enumerate(pdf.pages, 1):
        if "/AA" in page.obj:
            f.fail("actions", "page %d has additional actions" % number)
        for annot in page.obj.get("/Annots", []):
            a = annot.get("/A")
            if isinstance(a, pikepdf.Dictionary) and str(a.get("/S")) in FORBIDDEN_ACTIONS:
                f.fail("actions", "page %d has a %s action" % (number, a.get("/S")))
        if part == 1 and "/Group" in page.obj:
            f.fail("pdfa1-no-transparency", "page %d has a transparency group" % number)
        box = page.obj.get("/MediaBox")
        unit = float(page.obj.get("/UserUnit", 1))
        if part == 1 and "/UserUnit" in page.obj:
            f.fail("limits", "page %d has a UserUnit, which PDF 1.4 lacks" % number)
        if box is not None:
            w, h = abs(float(box[2]) - float(box[0])), abs(float(box[3]) - float(box[1]))
            if min(w, h) < 3 or max(w, h) > 14400:
                f.fail("limits", "page %d is %g x %g units (3 to 14400 allowed)" % (number, w, h))
            del unit


# ---------------------------------------------------------------- main

def check(path, expect=None):
    f = Findings()
    with open(path, "rb") as fh:
        raw = fh.read()
    try:
        pdf = pikepdf.open(path)
    except pikepdf.PasswordError:
        f.fail("no-encryption", "the file is encrypted with a password")
        return f.items
    with pdf:
        check_trailer(pdf, f)
        root = read_metadata(pdf, f)
        part, conformance = None, None
        if root is not None:
            values, counts = xmp_values(root)
            part, conformance = check_identification(values, expect, f)
            check_info_agrees(pdf, values, counts, f)
        if part is None:
            part = int(expect[0]) if expect else 2
            conformance = expect[1].upper() if expect else "B"
        check_file_structure(raw, part, f)
        intent = check_output_intent(pdf, part, f)
        seen = set()
        for number, page in enumerate(pdf.pages, 1):
            xobjects = page.obj.get("/Resources", pikepdf.Dictionary()).get("/XObject", {})
            for key in xobjects.keys():
                img = xobjects[key]
                if img.objgen in seen or img.get("/Subtype") != Name.Image:
                    continue
                seen.add(img.objgen)
                check_image(img, part, intent, f, "image %s of page %d" % (key, number))
        for use in collect_text(pdf, intent, f).values():
            check_font(use, part, conformance, f)
        check_actions(pdf, part, f)
    return f.items


def main(argv):
    args = argv[1:]
    expect = None
    if "--expect" in args:
        i = args.index("--expect")
        expect = args[i + 1].lower()
        del args[i:i + 2]
    if len(args) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        items = check(args[0], expect)
    except (OSError, pikepdf.PdfError) as e:
        print("unreadable: %s" % e)
        return 2
    for rule, why in items:
        print("%s: %s" % (rule, why))
    return 1 if items else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
