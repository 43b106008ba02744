#!/usr/bin/env python3
"""Writes sample.pdf: a two-page PDF 1.4 file whose pages share one font.

Objects are written in a deliberately plain order (catalog, page tree, pages,
contents, font, information dictionary) with a classic cross-reference table,
so that the file is a fair input for linearization.
Run: python3 samples/make_sample.py samples/sample.pdf
"""
import sys


def content(lines):
    ops = ["BT", "/F1 24 Tf", "72 720 Td", "28 TL"]
    for line in lines:
        ops.append("(%s) '" % line)
    ops.append("ET")
    return "\n".join(ops) + "\n"


def main(path):
    page1 = content(["quire sample, page 1", "Both pages use the same font."])
    page2 = content(["quire sample, page 2", "The font object is shared."])
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [ 3 0 R 4 0 R ] /Count 2 /MediaBox [ 0 0 612 792 ] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
        "<< /Length %d >>\nstream\n%sendstream" % (len(page1), page1),
        "<< /Length %d >>\nstream\n%sendstream" % (len(page2), page2),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Title (quire sample) /Producer (quire make_sample.py) >>",
    ]

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += ("%d 0 obj\n%s\nendobj\n" % (number, body)).encode("latin-1")

    xref = len(out)
    out += b"xref\n0 %d\n" % (len(objects) + 1)
    out += b"0000000000 65535 f \n"
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 8 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)

    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "sample.pdf")
