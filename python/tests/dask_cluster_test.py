"""The Dask runner on a real cluster: a scheduler and two worker processes on
the loopback address, started as a user starts them, with nothing of this
package on their path (the task travels by value).

Run by tests/package/python_test.sh with QUIRE_CLI (the command), QUIRE_CORPUS
(the corpus folder) and QUIRE_PYTHON_DIR (python/ of the source tree) set, and
QUIRE_DASK_PYTHON, the Python of a virtual environment made as the README
says, with the package installed: quire_dask runs from there.
"""

from __future__ import annotations

import csv
import json
import os
import pathlib
import pty
import re
import shutil
import signal
import socket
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
DASK_PYTHON = os.environ["QUIRE_DASK_PYTHON"]
SAMPLE = pathlib.Path(PYTHON_DIR).parent / "samples" / "sample.pdf"


def free_port() -> int:
    """A port of the loopback address that nothing listens on."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def module_env() -> dict:
    return {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}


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

    def run_module(self, src, dst, *options, quire=QUIRE, json_lines=True, address=None):
        r = subprocess.run([DASK_PYTHON, "-m", "quire_dask", "--quire", quire, *(["--json"] if json_lines else []),
                            *options, address or self.cluster.address, str(src), str(dst)],
                           capture_output=True, text=True, env=module_env(), cwd=self.dir, timeout=1800)
        results = [json.loads(line) for line in r.stdout.splitlines()] if json_lines else []
        return r, results

    def mixed_folder(self, name: str, *pdfs: str) -> pathlib.Path:
        src = self.dir / name
        for pdf in pdfs:
            (src / pdf).parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(SAMPLE, src / pdf)
        return src

    def fake_quire(self, name: str, script: str) -> pathlib.Path:
        fake = self.dir / name
        fake.write_text("#!/bin/sh\n" + script + f"exec '{QUIRE}' \"$@\"\n")
        fake.chmod(0o755)
        return fake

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
        self.assertRegex(r.stderr, rf"^quire_dask: {len(inputs)} files, {len(inputs) - failed} linearized, "
                                   rf"{failed} failed; [0-9.]+ MiB in, [0-9.]+ MiB out; [0-9.]+ s\n$")
        for res in results:
            name = res["path"]
            with self.subTest(name):
                src, out = CORPUS / name, dst / name
                if name in encrypted or name in signed:
                    self.assertEqual(res["status"], "failed")
                    self.assertEqual(res["message"],
                                     f"a password is needed to open '{src}' (give it with --password-file)" if name in encrypted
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
        self.assertIn(f"files, 0 linearized, {len(inputs) - failed} skipped (up to date), {failed} failed; 0 bytes in",
                      r.stderr)
        for res in again:
            expected = "failed" if res["path"] in encrypted or res["path"] in signed else "skipped"
            self.assertEqual(res["status"], expected, res)

    def test_a_bad_file_costs_only_its_own_run(self):
        src = self.dir / "mixed"
        sub = src / "sub"
        sub.mkdir(parents=True)
        for name in ["a.pdf", "crash.pdf", "sub/c.PDF"]:
            shutil.copyfile(SAMPLE, src / name)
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


    def test_a_worker_without_the_command_stops_the_run_before_any_file(self):
        src = self.mixed_folder("nocommand", "a.pdf", "b.pdf")
        cases = [
            ("missing", str(self.dir / "no-such-quire"),
             f"'{self.dir / 'no-such-quire'}' does not exist or is not executable"),
            ("not quire", "/bin/true", "'/bin/true' is not the quire command ('--version' gave no 'quire' line)"),
        ]
        for name, command, reason in cases:
            with self.subTest(name):
                r, results = self.run_module(src, self.dir / f"nocommand-{name}", quire=command)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(results, [])
                self.assertRegex(r.stderr, r"^quire_dask: worker tcp://127\.0\.0\.1:\d+ \(and 1 other worker\) cannot "
                                           rf"run the quire command: {re.escape(reason)}; install it there, or name "
                                           r"it with --quire PATH\n$")
                self.assertFalse((self.dir / f"nocommand-{name}").exists())

    def test_an_unreachable_scheduler_is_one_line_within_the_timeout(self):
        src = self.mixed_folder("unreached", "a.pdf")
        address = f"tcp://127.0.0.1:{free_port()}"
        start = time.monotonic()
        r, _ = self.run_module(src, self.dir / "unreached-out", "--connect-timeout", "3", address=address)
        elapsed = time.monotonic() - start
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stdout, "")
        self.assertRegex(r.stderr, rf"^quire_dask: cannot reach the scheduler at {re.escape(address)} within 3 s: "
                                   r"[^\n]+\n$")
        # The time to give up is the timeout's, not distributed's own 30 s
        # (with room for a loaded machine to start Python).
        self.assertLess(elapsed, 25)

    def test_without_distributed_one_line_says_what_to_install(self):
        plain = self.dir / "plain-venv"
        subprocess.run([sys.executable, "-m", "venv", "--without-pip", str(plain)], check=True)
        src = self.mixed_folder("plain", "a.pdf")
        r = subprocess.run([str(plain / "bin" / "python"), "-m", "quire_dask", self.cluster.address, str(src),
                            str(self.dir / "plain-out")], capture_output=True, text=True,
                           env=dict(module_env(), PYTHONPATH=PYTHON_DIR), timeout=300)
        self.assertEqual(r.returncode, 2)
        self.assertRegex(r.stderr, r"^quire_dask: cannot import Dask's distributed module \(No module named "
                                   r"'distributed'\): install python3-dask and python3-distributed \(Debian\), and "
                                   r"make a virtual environment for quire with 'python3 -m venv "
                                   r"--system-site-packages' so that it sees them\n$")

    def test_each_file_is_said_as_it_finishes(self):
        # One file waits for a flag that this test sets only once the lines of
        # the others have been read.
        src = self.mixed_folder("streamed", "a.pdf", "b.pdf", "slow.pdf")
        flag = self.dir / "go-on"
        fake = self.fake_quire("waiting-quire",
                               f"case \"$*\" in *slow.pdf*) while [ ! -e '{flag}' ]; do sleep 0.1; done ;; esac\n")
        p = subprocess.Popen([DASK_PYTHON, "-m", "quire_dask", "--quire", str(fake), self.cluster.address, str(src),
                              str(self.dir / "streamed-out")], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=module_env())
        try:
            early = sorted(p.stdout.readline() for _ in range(2))
            self.assertIsNone(p.poll(), "the run waits for slow.pdf")
            flag.touch()
            out, err = p.communicate(timeout=300)
        finally:
            flag.touch()
            if p.poll() is None:
                p.kill()
                p.communicate()
        sizes = f"({SAMPLE.stat().st_size} -> {(self.dir / 'streamed-out' / 'a.pdf').stat().st_size} bytes)"
        self.assertEqual(early, [f"a.pdf: linearized {sizes}\n", f"b.pdf: linearized {sizes}\n"])
        self.assertEqual(out, f"slow.pdf: linearized {sizes}\n")
        self.assertEqual(p.returncode, 0)
        self.assertRegex(err, r"^quire_dask: 3 files, 3 linearized, 0 failed; [0-9.]+ KiB in, [0-9.]+ KiB out; "
                              r"[0-9.]+ s\n$")

    def test_a_terminal_sees_the_progress(self):
        src = self.mixed_folder("progress", "a.pdf", "b.pdf", "c.pdf")
        leader, follower = pty.openpty()
        try:
            r = subprocess.run([DASK_PYTHON, "-m", "quire_dask", "--quire", QUIRE, self.cluster.address, str(src),
                                str(self.dir / "progress-out")], stdout=subprocess.PIPE, stderr=follower,
                               env=module_env(), timeout=300)
            os.close(follower)
            follower = -1
            shown = b""
            while True:
                try:
                    chunk = os.read(leader, 65536)
                except OSError:  # the terminal's other side is closed
                    break
                if not chunk:
                    break
                shown += chunk
        finally:
            if follower >= 0:
                os.close(follower)
            os.close(leader)
        self.assertEqual(r.returncode, 0)
        self.assertEqual(len(r.stdout.splitlines()), 3)
        for done in (1, 2, 3):
            self.assertIn(f"\r\x1b[Kquire_dask: {done}/3 files ({done * 100 // 3}%)".encode(), shown)
        # Erased at the end, before the summary.
        self.assertRegex(shown.decode(), r"\(100%\)\r\x1b\[Kquire_dask: 3 files, 3 linearized, 0 failed;")


if __name__ == "__main__":
    unittest.main()
