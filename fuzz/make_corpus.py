#!/usr/bin/env python3
"""Assemble the seed corpora of the fuzz targets.

    fuzz/make_corpus.py OUT_DIR [SHARED_DIR]

writes OUT_DIR/<target>/ for every target, from the PDF corpus in
SHARED_DIR/corpus (default: ../shared beside the repository), the sample of
samples/, small documents built here, and streams made with Python's zlib.
Nothing of it is committed: the seeds are rebuilt whenever they are needed.
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)

WHOLE_PDF_LIMIT = 160 * 1024  # larger documents slow the whole-document targets down
STREAM_LIMIT = 64 * 1024
STREAMS_PER_FILE = 12


def put(out_dir, target, data):
    d = os.path.join(out_dir, target)
    os.makedirs(d, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def corpus_files(shared):
    corpus = os.path.join(shared, "corpus")
    if not os.path.isdir(corpus):
        return []
    return sorted(os.path.join(corpus, n) for n in os.listdir(corpus) if n.endswith(".pdf"))


def read(path):
    with open(path, "rb") as f:
        return f.read()


STREAM_RE = re.compile(rb"<<(.{0,600}?)>>\s*stream(?:\r\n|\n|\r)", re.S)


def flate_streams(pdf):
    """(dictionary, zlib data) of the FlateDecode streams of a file, by a plain scan."""
    found = []
    for m in STREAM_RE.finditer(pdf):
        if b"/FlateDecode" not in m.group(1):
            continue
        start = m.end()
        end = pdf.find(b"endstream", start)
        if end < 0 or end - start > STREAM_LIMIT:
            continue
        found.append((m.group(1), pdf[start:end].rstrip(b"\r\n")))
        if len(found) >= STREAMS_PER_FILE:
            break
    return found


# Small documents that reach the analysis paths quickly.
def obj(num, body):
    return b"%d 0 obj\n%s\nendobj\n" % (num, body)


def stream_obj(num, dict_entries, data):
    return b"%d 0 obj\n<< %s /Length %d >>\nstream\n%s\nendstream\nendobj\n" % (
        num, dict_entries, len(data), data)


def doc(*parts, root=1):
    body = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n" + b"".join(parts)
    return body + b"trailer\n<< /Root %d 0 R /Size 20 >>\nstartxref\n0\n%%%%EOF\n" % root


def encrypted_documents():
    """Documents whose trailer names an encryption dictionary, hostile ones
    among them: a /Length of 0 or 4096, /R 99, an /O of 3 bytes, AES data
    that is not whole blocks, a truncated vector, an /Encrypt that is a
    stream or a reference to itself; and, when qpdf is there, the one-page
    document encrypted with each revision."""
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>"
    o32, u32 = b"<" + b"ab" * 32 + b">", b"<" + b"cd" * 32 + b">"
    v2 = b"/Filter /Standard /V 2 /R 3 /P -4 /O " + o32 + b" /U " + u32
    aes = (b"/Filter /Standard /V 4 /R 4 /P -4 /O " + o32 + b" /U " + u32 +
           b" /CF << /StdCF << /CFM /AESV2 /Length 16 >> >> /StmF /StdCF /StrF /StdCF")
    dicts = [obj(6, b"<< " + v2 + b" /Length 0 >>"), obj(6, b"<< " + v2 + b" /Length 4096 >>"),
             obj(6, b"<< /Filter /Standard /V 2 /R 99 /O " + o32 + b" /U " + u32 + b" >>"),
             obj(6, b"<< /Filter /Standard /V 2 /R 3 /O <616263> /U " + u32 + b" >>"),
             obj(6, b"<< " + aes + b" >>"), stream_obj(6, v2, b"abcd"), obj(6, b"6 0 R")]
    docs = []
    for d in dicts:
        for content in (b"0123456789abcdef0123", b"0123456789"):  # not whole blocks; a vector cut short
            parts = [obj(1, b"<< /Type /Catalog /Pages 2 0 R >>"), obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
                     obj(3, page), stream_obj(4, b"", content), obj(5, b"<< /Title (a title) >>"), d]
            body, offsets = b"%PDF-1.7\n", []
            for part in parts:
                offsets.append(len(body))
                body += part
            xref = b"xref\n0 7\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % o for o in offsets)
            docs.append(body + xref + b"trailer\n<< /Root 1 0 R /Info 5 0 R /Size 7 /Encrypt 6 0 R /ID "
                        b"[<00112233445566778899aabbccddeeff><00112233445566778899aabbccddeeff>] >>\nstartxref\n%d\n"
                        b"%%%%EOF\n" % len(body))
    if shutil.which("qpdf"):
        plain = built_documents()[0]
        with tempfile.TemporaryDirectory() as tmp:
            src, out = os.path.join(tmp, "in.pdf"), os.path.join(tmp, "out.pdf")
            with open(src, "wb") as f:
                f.write(plain)
            for args in (["40"], ["128", "--use-aes=n"], ["128", "--use-aes=y"], ["256"]):
                cmd = ["qpdf", "--allow-weak-crypto", "--encrypt", "", "owner"] + args + ["--", src, out]
                if subprocess.run(cmd, capture_output=True).returncode in (0, 3):
                    docs.append(read(out))
    return docs


def built_documents():
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>"
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    content = b"BT /F1 12 Tf 20 100 Td (hello) Tj ET"
    docs = []
    # One page.
    docs.append(doc(obj(1, b"<< /Type /Catalog /Pages 2 0 R >>"),
                    obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
                    obj(3, page), stream_obj(4, b"", content), obj(5, font)))
    # Three pages, inherited resources and media box, an information dictionary.
    docs.append(doc(obj(1, b"<< /Type /Catalog /Pages 2 0 R /PageMode /UseNone >>"),
                    obj(2, b"<< /Type /Pages /Kids [3 0 R 6 0 R 7 0 R] /Count 3 /MediaBox [0 0 300 300] /Resources << /Font << /F1 5 0 R >> >> >>"),
                    obj(3, b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"),
                    stream_obj(4, b"", content), obj(5, font),
                    obj(6, b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Rotate 90 >>"),
                    obj(7, b"<< /Type /Page /Parent 8 0 R >>"),
                    obj(8, b"<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 1 >>"),
                    obj(9, b"<< /Title (t) /Producer (p) >>")))
    # Objects in a compressed object stream, with a cross-reference stream.
    members = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page]
    index, body, pos = b"", b"", 0
    for i, m in enumerate(members):
        index += b"%d %d " % (i + 1, pos)
        body += m + b"\n"
        pos += len(m) + 1
    packed = zlib.compress(index + body)
    docs.append(doc(stream_obj(10, b"/Type /ObjStm /N 3 /First %d /Filter /FlateDecode" % len(index), packed),
                    stream_obj(4, b"", content), obj(5, font),
                    stream_obj(11, b"/Type /XRef /W [1 2 1] /Size 12 /Root 1 0 R", b"\x00" * 8)))
    # A page tree that names itself, and /Kids given as bare numbers.
    docs.append(doc(obj(1, b"<< /Type /Catalog /Pages 2 0 R >>"),
                    obj(2, b"<< /Type /Pages /Kids [2 0 R 3 4 0 R] /Count 2 >>"),
                    obj(3, page), stream_obj(4, b"", content), obj(5, font)))
    # An incremental update that replaces the catalog.
    first = doc(obj(1, b"<< /Type /Catalog /Pages 2 0 R >>"),
                obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
                obj(3, page), stream_obj(4, b"", content), obj(5, font))
    docs.append(first + obj(6, b"<< /Type /Catalog /Pages 2 0 R /Lang (en) >>") +
                b"trailer\n<< /Root 6 0 R /Prev 0 >>\nstartxref\n0\n%%EOF\n")
    return docs


def png_filtered(rows, columns):
    """Rows of data filtered with every PNG filter type in turn."""
    out = bytearray()
    prev = bytes(columns)
    for r in range(rows):
        row = bytes((r * 7 + k * 13) & 0xFF for k in range(columns))
        t = r % 5
        out.append(t)
        for k in range(columns):
            a = row[k - 1] if k else 0
            b = prev[k]
            c = prev[k - 1] if k else 0
            if t == 0:
                p = 0
            elif t == 1:
                p = a
            elif t == 2:
                p = b
            elif t == 3:
                p = (a + b) // 2
            else:
                q = a + b - c
                pa, pb, pc = abs(q - a), abs(q - b), abs(q - c)
                p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            out.append((row[k] - p) & 0xFF)
        prev = row
    return bytes(out)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    shared = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(REPO), "shared")

    texts = [b"", b"a", b"abc" * 100, bytes(range(256)) * 4, b"\x00" * 70000,
             b"The quick brown fox jumps over the lazy dog. " * 50]
    pdfs = [read(os.path.join(REPO, "samples", "sample.pdf"))]
    pdfs += built_documents()
    pdfs += encrypted_documents()
    corpus_pdfs = [read(p) for p in corpus_files(shared)]

    # Whole documents: the check and the optimizer.
    for pdf in pdfs + [p for p in corpus_pdfs if len(p) <= WHOLE_PDF_LIMIT]:
        put(out_dir, "fuzz_optimize", pdf)
        put(out_dir, "fuzz_check", pdf)
    # The complete check reads a whole file: linearized ones above all, and
    # the small documents, which the target linearizes itself.
    for pdf in pdfs + [p for p in corpus_pdfs if len(p) <= 65536 or b"/Linearized" in p[:1024] and len(p) <= 400 * 1024]:
        put(out_dir, "fuzz_check_full", pdf)
    # The check reads 1023 bytes and the size: heads of the larger files too.
    for pdf in corpus_pdfs:
        put(out_dir, "fuzz_check", pdf[:2048])

    # Streams: the corpus's own, and zlib's at every level and strategy.
    streams = []
    for pdf in pdfs + corpus_pdfs:
        streams += [data for _, data in flate_streams(pdf)]
    for t in texts:
        for level in (0, 1, 6, 9):
            for strategy in (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED, zlib.Z_HUFFMAN_ONLY, zlib.Z_RLE, zlib.Z_FIXED):
                c = zlib.compressobj(level, zlib.DEFLATED, 15, 8, strategy)
                streams.append(c.compress(t) + c.flush())
    for s in streams:
        put(out_dir, "fuzz_inflate_decompress", s)
        if len(s) > 6:
            put(out_dir, "fuzz_qv_inflate", s[2:-4])

    # Filtered rows; the first byte gives the columns (see the target).
    for columns in (1, 2, 3, 4, 8, 31, 62):
        put(out_dir, "fuzz_png_unfilter", bytes([columns + 1]) + png_filtered(12, columns))
    put(out_dir, "fuzz_png_unfilter", b"\x80\x00\x01" + png_filtered(3, 256))

    # Round trip: texts, pieces of documents, decoded streams.
    for t in texts:
        put(out_dir, "fuzz_deflate_roundtrip", b"\x00" + t[:20000])
    for pdf in pdfs + corpus_pdfs[:8]:
        put(out_dir, "fuzz_deflate_roundtrip", b"\x03" + pdf[:16384])
    for s in streams[:40]:
        try:
            put(out_dir, "fuzz_deflate_roundtrip", b"\x00" + zlib.decompress(s)[:20000])
        except zlib.error:
            pass

    for target in sorted(os.listdir(out_dir)):
        print("%-26s %5d seeds" % (target, len(os.listdir(os.path.join(out_dir, target)))))


if __name__ == "__main__":
    main()
