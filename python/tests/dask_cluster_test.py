"""The Dask runner on a real cluster: a scheduler and two worker processes on
the loopback address, started as a user starts them, with nothing of this
package on their path (the task travels by value).

Run by tests/package/python_test.sh with QUIRE_CLI (the command), QUIRE_CORPUS
(the corpus folder) and QUIRE_PYTHON_DIR (python/ of the source tree) set.
"""

from __future__ import annotations

import csv
import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

QUIRE = os.environ["QUIRE_CLI"]
CORPUS = pathlib.Path(os.path.abspath(os.environ["QUIRE_CORPUS"]))
# The corpus's signed files (qpdf lists a /Sig field with a value in them):
# refused, as every signed file is unless the command's --allow-signed asks.
SIGNED = {"pdftex14d-uiucredborder-linearized-form.pdf"}
PYTHON_DIR = os.environ["QUIRE_PYTHON_DIR"]


def cluster_env() -> dict:
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["DASK_DISTRIBUTED__WORKER__DAEMON"] = "False"
    return env


def page_count(path) -> int:
    r = subprocess.run(["qpdf", "--show-npages", str(path)], capture_output=True, text=True)
    return int(r.stdout) if r.returncode in (0, 3) else -1


class Cluster:
    """A scheduler and one dask-worker with two worker processes, on 127.0.0.1."""

    def __init__(self, folder: pathlib.Path) -> None:
        self.file = folder / "scheduler.json"
        env = cluster_env()
        common = dict(cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                      start_new_session=True)
        self.scheduler = subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
             "--no-dashboard", "--scheduler-file", str(self.file)], **common)
        deadline = time.monotonic() + 60
        while not self.file.exists() or not self.file.read_text().strip():
            if time.monotonic() > deadline or self.scheduler.poll() is not None:
                self.stop()
                raise RuntimeError("the scheduler did not start")
            time.sleep(0.1)
        self.address = json.loads(self.file.read_text())["address"]
        self.workers = subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file", str(self.file),
             "--nworkers", "2", "--nthreads", "1", "--host", "127.0.0.1", "--no-dashboard",
             "--local-directory", str(folder / "workers")], **common)
        from distributed import Client
        with Client(self.address, timeout=60) as client:
            client.wait_for_workers(2, timeout=120)
            self.worker_count = len(client.scheduler_info()["workers"])

    def stop(self) -> None:
        for p in [getattr(self, "workers", None), self.scheduler]:
            if p is None or p.poll() is not None:
                continue
            os.killpg(p.pid, signal.SIGTERM)
            try:
                p.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()


class DaskClusterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = pathlib.Path(cls.tmp.name)
        cls.cluster = Cluster(cls.dir)

    @classmethod
    def tearDownClass(cls):
        cls.cluster.stop()
        cls.tmp.cleanup()

    def run_module(self, src, dst, *options, quire=QUIRE):
        env = dict(os.environ, PYTHONPATH=PYTHON_DIR)
        r = subprocess.run([sys.executable, "-m", "quire_dask", "--quire", quire, "--json", *options,
                            self.cluster.address, str(src), str(dst)],
                           capture_output=True, text=True, env=env, cwd=self.dir, timeout=1800)
        results = [json.loads(line) for line in r.stdout.splitlines()]
        return r, results

    def test_two_workers(self):
        self.assertEqual(self.cluster.worker_count, 2)

    def test_corpus(self):
        with open(CORPUS / "manifest.tsv", newline="") as f:
            manifest = {row["file"]: row for row in csv.DictReader(f, delimiter="\t")}
        inputs = sorted(p.name for p in CORPUS.glob("*.pdf"))
        self.assertTrue(inputs)
        dst = self.dir / "out"

        r, results = self.run_module(CORPUS, dst)
        # Encrypted files that need a password fail; those that open without
        # one are linearized.
        encrypted = [name for name in inputs if manifest.get(name, {}).get("encrypted", "no") != "no"
                     and "user-password" in manifest.get(name, {}).get("features", "")]
        self.assertTrue(encrypted, "the corpus has encrypted files that need a password")
        signed = [name for name in inputs if name in SIGNED]
        failed = len(encrypted) + len(signed)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(sorted(x["path"] for x in results), inputs, "every input once")
        self.assertIn(f"quire_dask: {len(inputs)} files, {len(inputs) - failed} ok, 0 skipped, "
                      f"{failed} failed", r.stderr)
        for res in results:
            name = res["path"]
            with self.subTest(name):
                src, out = CORPUS / name, dst / name
                if name in encrypted or name in signed:
                    self.assertEqual(res["status"], "failed")
                    self.assertEqual(res["message"],
                                     f"encrypted PDFs are not supported \u2014 decrypt first: '{src}'" if name in encrypted
                                     else "signed PDFs are not rewritten \u2014 linearizing would invalidate their "
                                          f"signatures: '{src}'")
                    self.assertFalse(out.exists())
                    continue
                self.assertEqual((res["status"], res["message"]), ("ok", ""))
                self.assertEqual(res["bytes_in"], src.stat().st_size)
                self.assertEqual(res["bytes_out"], out.stat().st_size)
                check = subprocess.run([QUIRE, "check", str(out)], capture_output=True, text=True)
                self.assertEqual(check.stdout, f"{out}: linearized\n")
                qpdf = subprocess.run(["qpdf", "--check", str(out)], capture_output=True, text=True)
                allowed = (0,) if manifest[name]["qpdf_check"] == "ok" else (0, 3)
                self.assertIn(qpdf.returncode, allowed, qpdf.stdout + qpdf.stderr)
                self.assertEqual(page_count(out), page_count(src))
                self.assertGreater(page_count(out), 0)

        # Again, with the outputs there: the nightly run does only new work.
        r, again = self.run_module(CORPUS, dst, "--skip-linearized")
        self.assertEqual(sorted(x["path"] for x in again), inputs)
        for res in again:
            expected = "failed" if res["path"] in encrypted or res["path"] in signed else "skipped"
            self.assertEqual(res["status"], expected, res)

    def test_a_bad_file_costs_only_its_own_run(self):
        src = self.dir / "mixed"
        sub = src / "sub"
        sub.mkdir(parents=True)
        sample = pathlib.Path(PYTHON_DIR).parent / "samples" / "sample.pdf"
        for name in ["a.pdf", "crash.pdf", "sub/c.PDF"]:
            shutil.copyfile(sample, src / name)
        (src / "text.pdf").write_text("not a PDF file\n" * 10)
        (src / "notes.txt").write_text("not an input: no .pdf\n")
        # A command that crashes on one file and runs quire on the others.
        fake = self.dir / "crashing-quire"
        fake.write_text("#!/bin/sh\n"
                        "case \"$*\" in *crash.pdf*) kill -SEGV $$ ;; esac\n"
                        f"exec '{QUIRE}' \"$@\"\n")
        fake.chmod(0o755)
        r, results = self.run_module(src, self.dir / "mixed-out", quire=str(fake))
        self.assertEqual(r.returncode, 1, r.stderr)
        by_path = {x["path"]: x for x in results}
        self.assertEqual(sorted(by_path), ["a.pdf", "crash.pdf", "sub/c.PDF", "text.pdf"])
        self.assertEqual(by_path["a.pdf"]["status"], "ok")
        self.assertEqual(by_path["sub/c.PDF"]["status"], "ok")
        self.assertEqual(by_path["crash.pdf"]["status"], "failed")
        self.assertIn(f"killed by signal {int(signal.SIGSEGV)}", by_path["crash.pdf"]["message"])
        self.assertEqual(by_path["text.pdf"]["status"], "failed")
        self.assertEqual(by_path["text.pdf"]["message"], f"no valid PDF objects found in '{src / 'text.pdf'}'")

        # A command that is not there fails every file, and the run still ends.
        r, results = self.run_module(src, self.dir / "none-out", quire=str(self.dir / "no-such-quire"))
        self.assertEqual(r.returncode, 1)
        self.assertEqual(len(results), 4)
        for res in results:
            self.assertEqual(res["status"], "failed")
            self.assertIn("FileNotFoundError", res["message"])


if __name__ == "__main__":
    unittest.main()
