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
import types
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
        cases = [
            ("linearized", self.lin, True),
            ("wrong /L", self.plain, False),
            ("missing file", self.tmp / "missing.pdf", False),
            ("empty path", "", False),
        ]
        for name, path, expected in cases:
            with self.subTest(name):
                self.assertIs(quire.check(path), expected)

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

    def test_failure_carries_the_message_and_leaves_the_output(self):
        out = self.tmp / "out.pdf"
        out.write_bytes(b"keep me")
        missing = self.tmp / "missing.pdf"
        with self.assertRaises(quire.QuireError) as cm:
            quire.optimize(missing, out)
        self.assertEqual(cm.exception.message, f"cannot open file '{missing}'")
        self.assertEqual(str(cm.exception), cm.exception.message)
        self.assertEqual(out.read_bytes(), b"keep me")


class MissingOptimizeTest(unittest.TestCase):
    def test_library_without_optimize(self):
        # A stand-in for an older library that has quire_check only.
        saved = quire._lib
        self.addCleanup(setattr, quire, "_lib", saved)
        quire._lib = types.SimpleNamespace(_name="libquire.so.0")
        with self.assertRaises(quire.QuireError) as cm:
            quire.optimize("in.pdf", "out.pdf")
        self.assertIn("has no quire_optimize", cm.exception.message)
        self.assertIn("libquire.so.0", cm.exception.message)


class LoadTest(PathTest):
    def test_found_by_soname(self):
        # The build folder holds the link libquire.so.0 beside the library.
        lib_dir = os.path.dirname(os.environ["QUIRE_LIBRARY"])
        r = run_python(f"import quire; print(quire.check({str(self.lin)!r}))",
                       QUIRE_LIBRARY=None, LD_LIBRARY_PATH=lib_dir)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "True\n", ""))

    def test_load_failures(self):
        missing = str(self.tmp / "nowhere" / "libquire.so.0")
        cases = [
            (missing, [f"cannot load the quire library '{missing}'", "QUIRE_LIBRARY"]),
            ("libm.so.6", ["'libm.so.6' is not the quire library", "QUIRE_LIBRARY"]),
        ]
        code = ("import quire\n"
                "try:\n"
                f"    quire.check({str(self.lin)!r})\n"
                "except quire.QuireError as e:\n"
                "    print(e.message)\n")
        for lib, parts in cases:
            with self.subTest(lib):
                r = run_python(code, QUIRE_LIBRARY=lib)
                self.assertEqual(r.returncode, 0, r.stderr)
                for part in parts:
                    self.assertIn(part, r.stdout)

    def test_import_does_not_load(self):
        r = run_python("import quire; print(quire._lib)", QUIRE_LIBRARY="/nonexistent/libquire.so.0")
        self.assertEqual((r.returncode, r.stdout), (0, "None\n"))


if __name__ == "__main__":
    unittest.main()
