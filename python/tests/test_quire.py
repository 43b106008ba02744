"""Tests of the Python package: its module built from the library's code.

The package under test is the one on sys.path (CTest puts the build's
python/ folder there; the install test a virtual environment's). The corpus
tests need the shared corpus (QUIRE_CORPUS, or ../shared/corpus beside the
source tree) and skip without it.
"""

from __future__ import annotations

import faulthandler
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import threading
import unittest

import quire

TESTS_DIR = pathlib.Path(__file__).resolve().parent
SAMPLE = TESTS_DIR.parent.parent / "samples" / "sample.pdf"
CORPUS = pathlib.Path(os.environ.get("QUIRE_CORPUS") or TESTS_DIR.parent.parent.parent / "shared" / "corpus")

# A watchdog for the tests that would hang if the module kept the
# interpreter's lock, or ran its jobs one after another: the process ends
# with the threads' stacks instead.
HANG_SECONDS = 120


def pdf_bytes(declared_size: int) -> bytes:
    """A 200-byte file that passes the linearization check when its /L is 200."""
    head = (b"%PDF-1.4\n1 0 obj\n<</Linearized 1/L " + str(declared_size).encode()
            + b"/H [120 40]/O 3/E 150/N 1/T 180>>\nendobj\n")
    return head + b" " * (200 - len(head))


def document(pages: int, *, missing_pages: int = 0, signed: bool = False) -> bytes:
    """A PDF file of the given number of pages, each with its own content
    stream (not compressed); missing_pages more pages that the page tree
    names but that are not there; a catalog /Perms entry when signed."""
    objects = {}
    kids = []
    number = 4
    for i in range(pages):
        content = f"BT /F1 12 Tf 72 720 Td (page {i + 1} of {pages}) Tj ET\n" * 20
        objects[number] = f"<< /Length {len(content)} >>\nstream\n{content}endstream"
        objects[number + 1] = (f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {number} 0 R "
                               f"/Resources << /Font << /F1 3 0 R >> >> >>")
        kids.append(number + 1)
        number += 2
    kids += [900 + i for i in range(missing_pages)]
    perms = " /Perms << /DocMDP 899 0 R >>" if signed else ""
    objects[1] = f"<< /Type /Catalog /Pages 2 0 R{perms} >>"
    objects[2] = f"<< /Type /Pages /Kids [{' '.join(f'{k} 0 R' for k in kids)}] /Count {len(kids)} >>"
    objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    if signed:
        objects[899] = "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> /ByteRange [0 0 0 0] >>"
    body = "%PDF-1.4\n" + "".join(f"{n} 0 obj\n{text}\nendobj\n" for n, text in sorted(objects.items()))
    return (body + "trailer\n<< /Size 901 /Root 1 0 R >>\n%%EOF\n").encode()


# A small PDF file whose trailer names an encryption dictionary.
ENCRYPTED = (b"%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
             b"2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
             b"3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>\nendobj\n"
             b"4 0 obj\n<< /Filter /Standard /V 1 /R 2 /O (x) /U (y) /P -4 >>\nendobj\n"
             b"trailer\n<< /Size 5 /Root 1 0 R /Encrypt 4 0 R >>\nstartxref\n0\n%%EOF\n")


class PathTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.tmp = pathlib.Path(self.dir.name)
        self.lin = self.tmp / "lin.pdf"
        self.lin.write_bytes(pdf_bytes(200))
        self.plain = self.tmp / "plain.pdf"
        self.plain.write_bytes(pdf_bytes(999))

    def file(self, name: str, data: bytes) -> pathlib.Path:
        p = self.tmp / name
        p.write_bytes(data)
        return p


class CheckTest(PathTest):
    def test_answers(self):
        missing = self.tmp / "missing.pdf"
        cases = [
            ("linearized", self.lin, True, "", "none"),
            ("wrong /L", self.plain, False, "/L mismatch: declared 999 vs actual 200", "l_mismatch"),
            ("missing file", missing, False, f"cannot stat '{missing}'", "cannot_stat"),
            ("a folder", self.tmp, False, "file does not start with %PDF-", "no_pdf_header"),
            ("empty path", "", False, "input_path is NULL or empty", "check_no_path"),
        ]
        for name, path, expected, message, kind in cases:
            with self.subTest(name):
                self.assertIs(quire.check(path), expected)
                result = quire.check(path, reason=True)
                self.assertIsInstance(result, quire.CheckResult)
                self.assertEqual((result.linearized, result.message, result.kind), (expected, message, kind))
                self.assertIs(bool(result), expected)

    def test_reason_is_this_calls(self):
        # The message of a failed check does not linger into a later answer.
        self.assertFalse(quire.check(self.plain, reason=True))
        self.assertEqual(quire.check(self.lin, reason=True), quire.CheckResult(True, ""))

    def test_path_kinds(self):
        class Custom:
            def __init__(self, p):
                self.p = p

            def __fspath__(self):
                return self.p

        # A name that is not valid UTF-8: bytes go through unchanged, and the
        # str the file system encoding gives for them reaches the same file.
        raw = os.fsencode(self.tmp) + b"/caf\xe9.pdf"
        with open(raw, "wb") as f:
            f.write(pdf_bytes(200))
        for path in [str(self.lin), os.fsencode(self.lin), self.lin, Custom(str(self.lin)),
                     Custom(os.fsencode(self.lin)), raw, os.fsdecode(raw)]:
            with self.subTest(path=path):
                self.assertTrue(quire.check(path))
                self.assertTrue(quire.check_full(path).linearized)

    def test_bad_arguments(self):
        for call in (quire.check, quire.check_full):
            with self.subTest(call.__name__):
                with self.assertRaises(ValueError):
                    call(str(self.lin) + "\0x")
                with self.assertRaises(TypeError):
                    call(42)
        with self.assertRaises(TypeError):
            quire.optimize(self.lin, None)


class OptimizeTest(PathTest):
    def test_writes_a_linearized_file(self):
        src = self.file("in.pdf", SAMPLE.read_bytes())
        for name, dst in [("str", str(self.tmp / "a.pdf")), ("Path", self.tmp / "b.pdf"),
                          ("bytes", os.fsencode(self.tmp / "c.pdf")), ("same file", src)]:
            with self.subTest(name):
                size_in = os.path.getsize(src)
                result = quire.optimize(src, dst)
                self.assertEqual(result, quire.OptimizeResult(2, 0, False, size_in, os.path.getsize(dst)))
                self.assertTrue(quire.check(dst))
        self.assertFalse(quire.check(SAMPLE))

    def test_failures_carry_the_message_and_its_kind_and_leave_the_output(self):
        out = self.tmp / "out.pdf"
        missing = self.tmp / "missing.pdf"
        text = self.file("text.pdf", b"not a PDF file at all\n" * 4)
        encrypted = self.file("encrypted.pdf", ENCRYPTED)
        cases = [
            ("missing input", missing, out, f"cannot open file '{missing}'", "cannot_open_input", 2),
            ("not a PDF file", text, out, f"no valid PDF objects found in '{text}'", "no_objects", 0),
            ("encrypted", encrypted, out,
             f"the encryption of '{encrypted}' cannot be read: its encryption dictionary's /O or /U is not a string "
             "of 32 bytes", "unreadable_encryption", 0),
            ("output in a missing folder", SAMPLE, self.tmp / "no" / "out.pdf",
             f"cannot open '{self.tmp / 'no' / 'out.pdf'}' for writing", "cannot_open_output", 2),
            ("empty output path", SAMPLE, "", "input_path or output_path is NULL/empty", "optimize_no_path", 0),
        ]
        for name, src, dst, message, kind, errno in cases:
            with self.subTest(name):
                out.write_bytes(b"keep me")
                with self.assertRaises(quire.QuireError) as cm:
                    quire.optimize(src, dst)
                e = cm.exception
                self.assertEqual((e.message, str(e), e.kind), (message, message, kind))
                if errno:
                    self.assertEqual(e.errno, errno)
                self.assertEqual(out.read_bytes(), b"keep me")

    def test_each_option_does_what_it_says(self):
        # 100 pages: the balanced tree's nodes weigh enough to go into an
        # object stream, and the shapes differ.
        pages = 100
        src = self.file("long.pdf", document(pages))
        out = self.tmp / "out.pdf"

        def written(**options) -> bytes:
            quire.optimize(src, out, **options)
            self.assertTrue(quire.check_full(out, strict=True), options)
            return out.read_bytes()

        def page_nodes(pdf: bytes) -> int:
            return len(re.findall(rb"/Type\s*/Pages\b", pdf))

        def count(what: bytes, pdf: bytes) -> int:
            return len(re.findall(re.escape(what), pdf))

        self.assertEqual(count(b"/ObjStm", written()), 0)  # auto: the input has no object streams
        self.assertGreater(count(b"/ObjStm", written(object_streams="always")), 0)
        self.assertEqual(count(b"/ObjStm", written(object_streams="never")), 0)
        self.assertGreater(page_nodes(written()), 1)  # balanced is the default
        self.assertEqual(page_nodes(written(page_tree="balanced")), page_nodes(written()))
        self.assertEqual(page_nodes(written(page_tree="flat")), 1)
        self.assertEqual(count(b"/FlateDecode", written()), 1)  # the hint stream's
        compressed = written(compress_streams=True)
        self.assertEqual(count(b"/FlateDecode", compressed), pages + 1)
        self.assertLess(len(compressed), len(written()))

        for name, value in [("object_streams", "sometimes"), ("page_tree", "round"), ("object_streams", None)]:
            with self.subTest(name=name, value=value):
                with self.assertRaisesRegex(ValueError, name):
                    quire.optimize(src, out, **{name: value})
        with self.assertRaises(TypeError):
            quire.optimize(src, out, strict=True)

    def test_what_is_refused_by_default_and_let_through_by_an_option(self):
        out = self.tmp / "out.pdf"
        cases = [
            ("signed", document(2, signed=True), "allow_signed", "signed_input",
             quire.OptimizeResult(2, 0, True, 0, 0)),
            ("unreadable page", document(2, missing_pages=1), "replace_unreadable_pages", "unreadable_pages",
             quire.OptimizeResult(3, 1, False, 0, 0)),
        ]
        for name, data, option, kind, expected in cases:
            with self.subTest(name):
                src = self.file("in.pdf", data)
                out.write_bytes(b"keep me")
                with self.assertRaises(quire.QuireError) as cm:
                    quire.optimize(src, out)
                self.assertEqual(cm.exception.kind, kind)
                self.assertEqual(out.read_bytes(), b"keep me")
                result = quire.optimize(src, out, **{option: True})
                self.assertEqual((result.page_count, result.replaced_pages, result.signatures_invalidated),
                                 (expected.page_count, expected.replaced_pages, expected.signatures_invalidated))
                self.assertTrue(quire.check(out))

    def test_the_interpreter_runs_on_while_the_library_works(self):
        # The output is a named pipe: the library blocks opening it until a
        # reader comes, and the reader is this thread, which can only run if
        # the call let go of the interpreter's lock.
        fifo = self.tmp / "out.fifo"
        os.mkfifo(fifo)
        outcome = []
        worker = threading.Thread(target=lambda: outcome.append(quire.optimize(SAMPLE, fifo)))
        faulthandler.dump_traceback_later(HANG_SECONDS, exit=True)
        try:
            worker.start()
            with open(fifo, "rb") as f:
                data = f.read()
            worker.join()
        finally:
            faulthandler.cancel_dump_traceback_later()
        self.assertEqual(len(outcome), 1)
        self.assertEqual(outcome[0].bytes_out, len(data))
        self.assertTrue(quire.check(self.file("from-fifo.pdf", data)))

    def test_threads_take_turns(self):
        # Many threads at once, each with answers of its own to get right.
        src = self.file("in.pdf", SAMPLE.read_bytes())
        failures = []

        def work(i: int) -> None:
            dst = self.tmp / f"t{i}.pdf"
            for _ in range(5):
                try:
                    quire.optimize(src if i % 2 else self.tmp / "missing.pdf", dst)
                except quire.QuireError as e:
                    if i % 2 or e.kind != "cannot_open_input":
                        failures.append((i, e.kind))
                result = quire.check(self.plain, reason=True)
                if result.kind != "l_mismatch":
                    failures.append((i, result))

        threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(failures, [])
        for i in range(1, 8, 2):
            self.assertTrue(quire.check(self.tmp / f"t{i}.pdf"))


@unittest.skipUnless(CORPUS.is_dir(), f"no corpus in {CORPUS} (the shared folder beside the source tree)")
class CheckFullTest(PathTest):
    def test_verdicts_and_findings(self):
        fresh = self.tmp / "fresh.pdf"
        quire.optimize(SAMPLE, fresh)
        deviations = CORPUS / "miktex-circuit-macros-linearized.pdf"
        errors = CORPUS / "distiller17-llncsdoc-linearized-attachment.pdf"
        # (path, strict, ok, linearized, errors found, deviations found)
        cases = [
            ("freshly linearized", fresh, False, True, True, 0, 0),
            ("freshly linearized, strict", fresh, True, True, True, 0, 0),
            ("deviations only", deviations, False, True, True, 0, 2),
            ("deviations only, strict", deviations, True, False, True, 0, 2),
            ("errors", errors, False, False, True, 1, 53),
            ("not linearized", SAMPLE, False, False, False, 0, 0),
        ]
        for name, path, strict, ok, linearized, n_errors, n_deviations in cases:
            with self.subTest(name):
                r = quire.check_full(path, strict=strict)
                self.assertIsInstance(r, quire.FullCheckResult)
                self.assertEqual((r.ok, bool(r), r.linearized, r.strict), (ok, ok, linearized, strict))
                self.assertEqual((len(r.errors), len(r.deviations)), (n_errors, n_deviations))
                self.assertEqual(len(r.findings), n_errors + n_deviations)
                for f in r.findings:
                    self.assertIsInstance(f, quire.Finding)
                    self.assertIn(f.grade, ("error", "deviation"))
                    self.assertTrue(f.what and "\n" not in f.what)
                    self.assertIn(f.table, (None, "page offset", "shared object", "outline"))
                    for where in (f.object, f.offset, f.entry):
                        self.assertTrue(where is None or (isinstance(where, int) and where >= 0))
        not_linearized = quire.check_full(SAMPLE)
        self.assertEqual((not_linearized.message, not_linearized.kind),
                         ("/Linearized key missing in first object dictionary", "linearized_key_missing"))

    def test_findings_are_the_commands(self):
        # The same findings, field for field, as 'quire check --full --json'.
        quire_command = os.environ.get("QUIRE_CLI")
        if not quire_command:
            self.skipTest("QUIRE_CLI does not name the quire command")
        import json
        path = CORPUS / "pdftex14d-uiucredborder-linearized-form.pdf"
        line = subprocess.run([quire_command, "check", "--full", "--json", str(path)], capture_output=True,
                              text=True).stdout
        expected = [(f["grade"], f["what"], f["object"], f["offset"], f["table"], f["entry"])
                    for f in json.loads(line)["faults"]]
        found = [(f.grade, f.what, f.object, f.offset, f.table, f.entry) for f in quire.check_full(path).findings]
        self.assertTrue(expected)
        self.assertEqual(found, expected)


def optimize_into_fifos(test: PathTest, jobs: int):
    """optimize_many with two outputs that are named pipes, read in the
    reverse order of the pairs: done one after another, the first job waits
    for a reader that waits for the second."""
    fifos = [test.tmp / "first.fifo", test.tmp / "second.fifo"]
    for f in fifos:
        os.mkfifo(f)
    read = {}

    def reader():
        for f in reversed(fifos):
            with open(f, "rb") as pipe:
                read[f.name] = pipe.read()

    t = threading.Thread(target=reader)
    faulthandler.dump_traceback_later(HANG_SECONDS, exit=True)
    try:
        t.start()
        items = quire.optimize_many([(SAMPLE, f) for f in fifos], jobs=jobs)
        t.join()
    finally:
        faulthandler.cancel_dump_traceback_later()
    return items, read


class OptimizeManyTest(PathTest):
    def test_results_in_order_with_progress(self):
        src = self.file("in.pdf", SAMPLE.read_bytes())
        signed = self.file("signed.pdf", document(1, signed=True))
        missing = self.tmp / "missing.pdf"
        pairs = [(src, self.tmp / f"out{i}.pdf") for i in range(5)]
        pairs.insert(2, (missing, self.tmp / "never.pdf"))
        pairs.append((signed, self.tmp / "signed-out.pdf"))
        for jobs in (1, 3):
            with self.subTest(jobs=jobs):
                seen = []
                items = quire.optimize_many(iter(pairs), jobs=jobs, object_streams="always",
                                            progress=lambda done, total, item: seen.append((done, total, item)))
                self.assertEqual([(i.src, i.dst) for i in items], pairs)
                self.assertEqual([i.ok for i in items], [True, True, False, True, True, True, False])
                self.assertEqual(items[2].error.kind, "cannot_open_input")
                self.assertEqual(items[2].error.message, f"cannot open file '{missing}'")
                self.assertEqual(items[6].error.kind, "signed_input")
                for item in items:
                    if item.ok:
                        self.assertIsNone(item.error)
                        self.assertEqual(item.result.bytes_out, os.path.getsize(item.dst))
                        self.assertTrue(quire.check(item.dst))
                        # always: cross-reference streams, as for object streams
                        self.assertTrue(b"/Type /XRef" in pathlib.Path(item.dst).read_bytes())
                    else:
                        self.assertIsNone(item.result)
                self.assertEqual([(d, t) for d, t, _ in seen], [(n, 7) for n in range(1, 8)])
                self.assertEqual(sorted(id(i) for _, _, i in seen), sorted(id(i) for i in items))
        items = quire.optimize_many([(signed, self.tmp / "signed-out.pdf")], jobs=2, allow_signed=True)
        self.assertTrue(items[0].result.signatures_invalidated)
        self.assertEqual(quire.optimize_many([]), [])

    def test_jobs_run_at_the_same_time(self):
        items, read = optimize_into_fifos(self, jobs=2)
        self.assertTrue(all(i.ok for i in items), [i.error for i in items])
        for item in items:
            self.assertEqual(item.result.bytes_out, len(read[pathlib.Path(item.dst).name]))

    def test_bad_arguments(self):
        for jobs in (0, -1, 1.5, "2"):
            with self.subTest(jobs=jobs):
                with self.assertRaises(ValueError):
                    quire.optimize_many([(SAMPLE, self.tmp / "o.pdf")], jobs=jobs)
        with self.assertRaisesRegex(ValueError, "page_tree"):
            quire.optimize_many([(SAMPLE, self.tmp / "o.pdf")], page_tree="round")
        with self.assertRaisesRegex(TypeError, "strict"):
            quire.optimize_many([(SAMPLE, self.tmp / "o.pdf")], strict=True)
        self.assertFalse((self.tmp / "o.pdf").exists())


class ImportTest(unittest.TestCase):
    def test_source_folder_without_the_built_module(self):
        # The package's source folder alone, as a user might put it on
        # PYTHONPATH: the import says what to do.
        source = TESTS_DIR.parent / "quire" / "__init__.py"
        if not source.is_file() or list(source.parent.glob("_quire*")):
            self.skipTest("no source folder without a built module here")
        env = dict(os.environ, PYTHONPATH=str(TESTS_DIR.parent))
        r = subprocess.run([sys.executable, "-c", "import quire"], env=env, capture_output=True, text=True,
                           cwd=tempfile.gettempdir())
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("ImportError: quire's extension module quire._quire is not built", r.stderr)
        self.assertIn("pip install", r.stderr)


if __name__ == "__main__":
    unittest.main()
