#!/usr/bin/env python3
"""image_bytes.py FILE.pdf: prints the stored bytes of all image streams of
a PDF (the /Length of every /Subtype /Image stream), read through qpdf."""
import json
import subprocess
import sys

objects = json.loads(subprocess.run(
    ["qpdf", "--json=2", "--json-stream-data=none", sys.argv[1]],
    check=True, capture_output=True).stdout)["qpdf"][1]


def value(v):
    # A length may be an indirect object ("12 0 R").
    if isinstance(v, str) and v.endswith(" R"):
        return objects["obj:" + v]["value"]
    return v


total = 0
for key, obj in objects.items():
    stream = obj.get("stream") if key.startswith("obj:") else None
    if stream and stream["dict"].get("/Subtype") == "/Image":
        total += int(value(stream["dict"]["/Length"]))
print(total)
