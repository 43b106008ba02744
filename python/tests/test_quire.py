"""Tests of the Python package against the built library.

QUIRE_LIBRARY names the library under test (CTest sets it to the one just
built).
"""

from __future__ import annotations

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

import quire

PYTHON_DIR = pathlib.Path(__file__).resolve().parent.parent


def pdf_bytes(declared_size: int) -> bytes:
    """A 200-byte file that passes the linearization check when its /L is 200."""
    head = (b"%PDF-1.4\n1 0 obj\n<</Linearized 1/L " + str(declared_size).encode()
            + b"/H [120 40]/O 3/E 150/N 1/T 180>>\nendobj\n")
    return head + b" " * (200 - len(head))


def run_python(code: str, **env_changes: str | None) -> subprocess.CompletedProcess:
    """Run code in a fresh interpreter, with the environment changed as given."""
    env = dict(os.environ)
    env["PYTHONPATH"] = str(PYTHON_DIR)
    for k, v in env_changes.items():
        if v is None:
            env.pop(k, None)
        else:
            env[k] = v
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True)


class PathTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.tmp = pathlib.Path(self.dir.name)
        self.lin = self.tmp / "lin.pdf"
        self.lin.write_bytes(pdf_bytes(200))
        self.plain = self.tmp / "plain.pdf"
        self.plain.write_bytes(pdf_bytes(999))


class CheckTest(PathTest):
    def test_answers(self):
        missing = self.tmp / "missing.pdf"
        cases = [
            ("linearized", self.lin, True, ""),
            ("wrong /L", self.plain, False, "/L mismatch: declared 999 vs actual 200"),
            ("missing file", missing, False, f"cannot stat '{missing}'"),
            ("a folder", self.tmp, False, "file does not start with %PDF-"),
            ("empty path", "", False, "input_path is NULL or empty"),
        ]
        for name, path, expected, message in cases:
            with self.subTest(name):
                self.assertIs(quire.check(path), expected)
                result = quire.check(path, reason=True)
                self.assertIsInstance(result, quire.CheckResult)
                self.assertEqual((result.linearized, result.message), (expected, message))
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

    def test_bad_arguments(self):
        with self.assertRaises(ValueError):
            quire.check(str(self.lin) + "\0x")
        with self.assertRaises(TypeError):
            quire.check(42)
        with self.assertRaises(TypeError):
            quire.optimize(self.lin, None)


SAMPLE = PYTHON_DIR.parent / "samples" / "sample.pdf"


class OptimizeTest(PathTest):
    def test_writes_a_linearized_file(self):
        src = self.tmp / "in.pdf"
        src.write_bytes(SAMPLE.read_bytes())
        for name, dst in [("str", str(self.tmp / "a.pdf")), ("Path", self.tmp / "b.pdf"),
                          ("bytes", os.fsencode(self.tmp / "c.pdf")), ("same file", src)]:
            with self.subTest(name):
                self.assertIsNone(quire.optimize(src, dst))
                self.assertTrue(quire.check(dst))
        self.assertFalse(quire.check(SAMPLE))

    def test_failures_carry_the_librarys_message_and_leave_the_output(self):
        out = self.tmp / "out.pdf"
        missing = self.tmp / "missing.pdf"
        text = self.tmp / "text.pdf"
        text.write_bytes(b"not a PDF file at all\n" * 4)
        encrypted = self.tmp / "encrypted.pdf"
        encrypted.write_bytes(ENCRYPTED)
        cases = [
            ("missing input", missing, out, f"cannot open file '{missing}'"),
            ("not a PDF file", text, out, f"no valid PDF objects found in '{text}'"),
            ("encrypted", encrypted, out,
             f"the encryption of '{encrypted}' cannot be read: its encryption dictionary's /O or /U is not a string "
             "of 32 bytes"),
            ("output in a missing folder", SAMPLE, self.tmp / "no" / "out.pdf",
             f"cannot open '{self.tmp / 'no' / 'out.pdf'}' for writing"),
            ("empty output path", SAMPLE, "", "input_path or output_path is NULL/empty"),
        ]
        for name, src, dst, message in cases:
            with self.subTest(name):
                out.write_bytes(b"keep me")
                with self.assertRaises(quire.QuireError) as cm:
                    quire.optimize(src, dst)
                self.assertEqual(cm.exception.message, message)
                self.assertEqual(str(cm.exception), message)
                self.assertEqual(out.read_bytes(), b"keep me")


# A small PDF file whose trailer names an encryption dictionary.
ENCRYPTED = (b"%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
             b"2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
             b"3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>\nendobj\n"
             b"4 0 obj\n<< /Filter /Standard /V 1 /R 2 /O (x) /U (y) /P -4 >>\nendobj\n"
             b"trailer\n<< /Size 5 /Root 1 0 R /Encrypt 4 0 R >>\nstartxref\n0\n%%EOF\n")


class LoadTest(PathTest):
    IMPORT = "import quire; print(quire.check({path!r}))"

    def test_found_by_soname(self):
        # The build folder holds the link libquire.so.0 beside the library.
        lib_dir = os.path.dirname(os.environ["QUIRE_LIBRARY"])
        r = run_python(self.IMPORT.format(path=str(self.lin)), QUIRE_LIBRARY=None, LD_LIBRARY_PATH=lib_dir)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "True\n", ""))

    def test_import_fails_with_the_reason_and_what_to_set(self):
        missing = str(self.tmp / "nowhere" / "libquire.so.0")
        cases = [
            ("a missing file", missing,
             [f"cannot load the quire library '{missing}'", "No such file", "QUIRE_LIBRARY", "LD_LIBRARY_PATH"]),
            ("a library that is not quire's", "libm.so.6",
             ["'libm.so.6' is not the quire library", "quire_last_error", "QUIRE_LIBRARY"]),
        ]
        code = ("try:\n"
                "    import quire\n"
                "except ImportError as e:\n"
                "    print(type(e).__name__, e)\n"
                "else:\n"
                "    print('imported')\n")
        for name, lib, parts in cases:
            with self.subTest(name):
                r = run_python(code, QUIRE_LIBRARY=lib)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertTrue(r.stdout.startswith("ImportError "), r.stdout)
                for part in parts:
                    self.assertIn(part, r.stdout)

    def test_only_pythonpath_set(self):
        # The README's example with the library neither installed nor named.
        if subprocess.run(["sh", "-c", "ldconfig -p | grep -q libquire.so.0"]).returncode == 0:
            self.skipTest("libquire.so.0 is installed on this system")
        r = run_python(self.IMPORT.format(path=str(self.lin)), QUIRE_LIBRARY=None, LD_LIBRARY_PATH=None)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("ImportError: cannot load the quire library 'libquire.so.0'", r.stderr)
        self.assertIn("QUIRE_LIBRARY", r.stderr)



if __name__ == "__main__":
    unittest.main()
