#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Small, valid files of each kind a target reads (a few hundred bytes each), so
the fuzzer starts inside every decoder rather than at its magic bytes. Images
come from ImageMagick and OpenJPEG's opj_compress, JBIG2 files from our own
encoder (pass its path; default build-fuzz/bin/jbig2). Run again only when a
target reads a new kind of input; the output is committed.

usage: fuzz/make_seeds.py [JBIG2_ENCODER]
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
ENCODER = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build-fuzz", "bin", "jbig2")

# Deterministic ImageMagick output: no dates, no comments.
IM_QUIET = ["-strip", "-define", "png:exclude-chunks=date,time", "+set", "date:create",
            "+set", "date:modify"]


def run(argv, **kwargs):
    subprocess.run(argv, check=True, **kwargs)


def convert(out, *args, coder=""):
    """ImageMagick writes `out`; coder (e.g. "PNG8") picks a variant of its format."""
    run(["convert", *args, *IM_QUIET, coder + ":" + out if coder else out])


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def make_images(work):
    """Pictures of every kind, named by what they are."""
    p = lambda name: os.path.join(work, name)
    bilevel = ["-size", "48x24", "pattern:checkerboard", "-monochrome"]
    colour = ["-size", "24x16", "gradient:red-blue", "-depth", "8"]
    grey = ["-size", "24x16", "gradient:", "-colorspace", "Gray", "-depth", "8"]
    alpha = ["-size", "16x16", "xc:none", "-fill", "#20408080", "-draw", "rectangle 2,2 12,12"]

    convert(p("g4.tif"), *bilevel, "-density", "200x100", "-units", "PixelsPerInch",
            "-compress", "Group4")
    convert(p("bilevel-strips.tif"), *bilevel, "-compress", "None",
            "-define", "tiff:rows-per-strip=8")
    convert(p("grey-lzw.tif"), *grey, "-depth", "8", "-compress", "LZW")
    convert(p("rgb-tiled.tif"), *colour, "-compress", "None", "-define", "tiff:tile-geometry=16x16")
    convert(p("cmyk16.tif"), *colour, "-colorspace", "CMYK", "-depth", "16", "-compress", "Zip")
    convert(p("palette.tif"), *colour, "-colors", "4", "-type", "Palette", "-compress", "RLE")
    convert(p("two-pages.tif"), "(", *bilevel, ")", "(", *grey, ")", "-compress", "Group4")

    convert(p("rgb.jpg"), *colour, "-quality", "50", "-density", "300", "-units", "PixelsPerInch")
    convert(p("grey.jpg"), *grey, "-quality", "50")
    convert(p("progressive.jpg"), *colour, "-quality", "50", "-interlace", "Plane")
    convert(p("cmyk.jpg"), *colour, "-colorspace", "CMYK", "-quality", "50")

    convert(p("rgb.png"), *colour, "-density", "150", "-units", "PixelsPerInch")
    convert(p("grey16.png"), *grey, "-depth", "16")
    convert(p("alpha.png"), *alpha)
    convert(p("palette.png"), *colour, "-colors", "4", coder="PNG8")
    convert(p("bilevel.png"), *bilevel)

    convert(p("still.gif"), *colour, "-colors", "8")
    convert(p("frames.gif"), "(", *colour, "-colors", "4", ")", "(", *grey, "-colors", "4", ")",
            "-dispose", "Background")
    convert(p("transparent.gif"), *alpha)

    convert(p("lossy.webp"), *colour, "-quality", "40")
    convert(p("lossless.webp"), *alpha, "-define", "webp:lossless=true")

    convert(p("bilevel.bmp"), *bilevel, "-type", "Bilevel")
    convert(p("grey8.bmp"), *grey, "-type", "Palette", coder="BMP3")
    convert(p("rgb24.bmp"), *colour, coder="BMP3")
    convert(p("rgba32.bmp"), *alpha, "-define", "bmp:format=bmp4")

    convert(p("bilevel.pbm"), *bilevel)
    convert(p("grey.pgm"), *grey)
    convert(p("rgb.ppm"), *colour)
    convert(p("ascii.pgm"), *grey, "-compress", "None")

    run(["opj_compress", "-i", p("rgb.ppm"), "-o", p("rgb.jp2"), "-r", "20", "-n", "3"],
        stdout=subprocess.DEVNULL)
    run(["opj_compress", "-i", p("grey.pgm"), "-o", p("grey.j2k"), "-n", "2"],
        stdout=subprocess.DEVNULL)

    # The JBIG2 files the conversion hands the PDF library: generic and
    # symbol-mode coding of a page with a few glyph-like marks.
    convert(p("marks.bmp"), "-size", "64x32", "xc:white", "-fill", "black",
            "-draw", "rectangle 4,4 10,14", "-draw", "rectangle 14,4 20,14",
            "-draw", "rectangle 24,4 30,14", "-draw", "circle 48,16 52,20",
            "-density", "300", "-units", "PixelsPerInch", "-type", "Bilevel")
    for name, flags in (("generic.jb2", []), ("symbols.jb2", ["-s"])):
        with open(p(name), "wb") as out:
            run([ENCODER, *flags, p("marks.bmp")], stdout=out)


def image_seeds(work):
    p = lambda name: os.path.join(work, name)
    families = {
        "imaging_tiff": ["g4.tif", "grey-lzw.tif", "rgb-tiled.tif", "cmyk16.tif", "palette.tif",
                         "two-pages.tif"],
        "imaging_jpeg": ["rgb.jpg", "grey.jpg", "progressive.jpg", "cmyk.jpg"],
        "imaging_png": ["rgb.png", "grey16.png", "alpha.png", "palette.png", "bilevel.png"],
        "imaging_gif": ["still.gif", "frames.gif", "transparent.gif"],
        "imaging_webp": ["lossy.webp", "lossless.webp"],
        "imaging_bmp": ["bilevel.bmp", "grey8.bmp", "rgb24.bmp", "rgba32.bmp"],
        "imaging_pnm": ["bilevel.pbm", "grey.pgm", "rgb.ppm", "ascii.pgm"],
        "imaging_jpeg2000": ["rgb.jp2", "grey.j2k"],
        "pdflib_jpeg": ["rgb.jpg", "grey.jpg", "progressive.jpg", "cmyk.jpg"],
        "pdflib_jpeg2000": ["rgb.jp2", "grey.j2k"],
        "pdflib_tiff": ["g4.tif", "bilevel-strips.tif", "grey-lzw.tif", "rgb-tiled.tif",
                        "palette.tif"],
        "pdflib_jbig2": ["generic.jb2", "symbols.jb2"],
        "jbig2_input": ["marks.bmp", "grey8.bmp", "rgb24.bmp", "bilevel.pbm", "palette.png"],
    }
    for target, names in families.items():
        for name in names:
            put(target, name, read(p(name)))


def text_seeds():
    options = [
        b"\n\nadjustpage dpi=300 fitmethod=meet\n",
        b"\n\n\nadjustpage dpi=72 fitmethod=meet\n\n",
        b"\n\n\nfitmethod=meet\n",
    ]
    for i, data in enumerate(options):
        put("pdflib_options", "lists-%d.txt" % i, data)

    def payload(data):
        return struct.pack("<i", len(data)) + zlib.compress(data, 9)

    put("store_payload", "empty.bin", b"")
    put("store_payload", "text.bin", payload(b"pixdoc helper\n" * 20))
    put("store_payload", "binary.bin", payload(bytes(range(256)) * 4))

    put("store_version_record", "two.ini", b"[pdflib.so]\r\nver=20181102\r\n[jbig2]\r\nver=20181102\r\n")
    put("store_version_record", "comments.ini",
        b"; stored files\n[JBIG2]\nver = 00000001\n\n[other]\nkey=value\n")
    put("store_version_record", "bom.ini", b"\xef\xbb\xbf[pdflib.so]\nver=\n")

    put("state_file", "form.ini",
        b"[Form1]\nleft=12\ntop=34\nwidth=900\nheight=650\nSpinEdit1=15\ne_ext=*.jpg,*.tif\n"
        b"cb_yy=1\nck_tif=1\n")
    put("state_file", "odd.ini",
        b"[Form1]\nSpinEdit1=abc\ncb_yy=-1\nck_tif=+0\ne_ext=\xe5\x9b\xbe\n[Other]\nx=1\n")


def run_file_seeds():
    settings = (b"ColourFactor=15 GrayFactor=3 BwFactor=1 JpegQuality=80 BwToJbig2=1 "
                b"BwAsColour=0 ColourToJpeg2000=1 TwoLayer=0 TextRed=0 OcrLanguage=0 "
                b"Turning=0 PdfA=0 ColourMrc=0")
    program = b"2.01 0123456789abcdef"
    digest = b"72c7eec89dc6ea3620783853373240602ff5431be1db2a71f37603b35cd3a30d"
    header = (b"pixdoc-journal\t2\nprogram\t" + program + b"\ninput\t/in/\noutput\t/out/\nsingle\t0\nmasks\t*.jpg,*.tif\n"
              b"settings\t" + settings + b"\nimages\t3\t" + digest + b"\n")
    pdf = b"812\t" + b"5e" * 32 + b"\t"
    qualified = (b"R\t1\tqualified\t/in/a.tif\t1272\t1714564800000000000\t/out/a.pdf\t" + pdf + b"3\t"
                 b"2024-05-01 12:00:00 1.* * *\t\xe5\x8e\x9f\xe5\x9b\xbe\xe5\x83\x8f:/in/a.tif\t"
                 b"----------\n")
    failed = (b"R\t2\tfailed\t/in/b\\tc.jpg\t20\t1714564800000000001\t/out/b\\tc.pdf\t0\t\t1\t"
              b"\xe6\x9c\xaa\xe7\x9f\xa5 /in/b\\tc.jpg\n")
    put("run_journal", "header.txt", header)
    put("run_journal", "records.txt", header + qualified + failed + qualified.replace(b"qualified", b"unqualified"))
    put("run_journal", "cut.txt", header + qualified + failed[:30])
    # Changed after the run: a verdict made qualified with a PDF outside the
    # output folder, a record of an image another shard converts with a
    # made-up log line, and two records for one image.
    escaped = (b"R\t3\tqualified\t/in/d.tif\t9\t1714564800000000002\t../../../../etc/passwd\t" + pdf + b"1\t"
               b"2024-05-01 12:00:00 3.* * * made up\n")
    put("run_journal", "tampered.txt", header + qualified + escaped + failed + failed.replace(b"\t2\tfailed", b"\t2\tqualified"))

    plan = (b"pixdoc-plan\t2\nprogram\t" + program + b"\nrun\thost-1-ab\ninput\t/in/\noutput\t/out/\nsingle\t0\n"
            b"masks\t*.jpg,*.tif\nsettings\t" + settings + b"\nlogdir\t/logs/\n"
            b"unreadable\t/in/locked/\tPermission denied\n"
            b"warning\t\xe8\xad\xa6\xe5\x91\x8a:/out/same.pdf\n"
            b"image\t1272\t1714564800000000000\t40\t0\t/in/a.tif\t/out/a.pdf\n"
            b"image\t20\t1714564800000000001\t5\t0\t/in/b\\tc.jpg\t/out/b\\tc.pdf\n"
            b"image\t9\t1714564800000000002\t7\t1\t/in/c.pdf\t/out/c.pdf\n")
    put("run_plan", "three.txt", plan + b"shard\t1\t2\nshard\t3\t3\nshard\t4\t3\nend\t3\t" + digest + b"\n")
    put("run_plan", "one.txt", plan + b"shard\t1\t3\nend\t3\t" + digest + b"\n")
    put("run_plan", "cut.txt", plan + b"shard\t1\t3\nen")
    # Changed after planning: a PDF path out of the output tree, and a shard
    # range beyond 32 bits.
    put("run_plan", "escaped.txt", plan.replace(b"\t/out/a.pdf", b"\t/out/../outside/escaped.pdf")
        + b"shard\t1\t3\nend\t3\t" + digest + b"\n")
    put("run_plan", "overflow.txt", plan + b"shard\t1\t4294967308\nend\t3\t" + digest + b"\n")


def main():
    if os.path.isdir(CORPUS):
        shutil.rmtree(CORPUS)
    with tempfile.TemporaryDirectory() as work:
        make_images(work)
        image_seeds(work)
    text_seeds()
    run_file_seeds()


if __name__ == "__main__":
    main()
