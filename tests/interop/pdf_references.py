#!/usr/bin/env python3
"""Reads a PDF file as qpdf reads it (qpdf --json=2) and prints, a line each:
"id HEX" with the first string of the trailer's /ID (hex or text as qpdf
gives it), and "missing N G from OBJ" for every indirect reference whose
object the file does not hold."""
import json
import re
import subprocess
import sys

REF = re.compile(r"^(\d+) (\d+) R$")


def refs(value, out):
    if isinstance(value, str):
        m = REF.match(value)
        if m:
            out.append((int(m.group(1)), int(m.group(2))))
    elif isinstance(value, list):
        for v in value:
            refs(v, out)
    elif isinstance(value, dict):
        for v in value.values():
            refs(v, out)


def main(path):
    run = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", path], capture_output=True)
    objects = json.loads(run.stdout)["qpdf"][1]
    present = set()
    for key, value in objects.items():
        m = re.match(r"^obj:(\d+) (\d+) R$", key)
        if m and value is not None and value.get("value", 0) is not None:
            present.add((int(m.group(1)), int(m.group(2))))
    trailer = objects.get("trailer", {}).get("value", {})
    ids = trailer.get("/ID") or [""]
    print("id", ids[0])
    for key, value in objects.items():
        found = []
        refs(value, found)
        for r in found:
            if r not in present:
                print("missing %d %d from %s" % (r[0], r[1], key))


if __name__ == "__main__":
    main(sys.argv[1])
