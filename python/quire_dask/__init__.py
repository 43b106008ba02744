"""Linearize a folder of PDF files on a Dask cluster, one run of the quire command per file.

    python3 -m quire_dask tcp://scheduler:8786 /archive/pdf /archive/web

maps every PDF file under the source folder to the cluster's workers. Each
task runs the quire command once, on one file, in a process of its own, so a
file that makes quire crash or hang costs only that file's run; the results
(ok, skipped or failed, with the library's message) are gathered however
the tasks end, and the run never stops at a bad file. It stops at a worker
that cannot run the command at all, since every file sent there would fail.

The workers need the quire command (on PATH, or named with --quire) and must
see both folders at the same paths as the machine that starts the run (a
shared file system). They need neither this package nor the quire library:
the task travels to them by value.

This module runs the command and never loads the library, so it is a package
of its own beside `quire`.
"""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import time
from dataclasses import asdict, dataclass
from typing import Iterable, Iterator

__all__ = ["FileResult", "WorkerWithoutCommand", "command_problem", "find_inputs", "linearize_one", "run"]


@dataclass(frozen=True)
class FileResult:
    """What became of one file. ``status`` is "ok", "skipped" or "failed";
    ``message`` says why a file failed (the library's message when quire
    gave one) or was skipped; sizes in bytes, ``seconds`` of wall time,
    ``worker`` the address of the worker that did it."""

    path: str  # the input, relative to the source folder
    status: str
    message: str = ""
    bytes_in: int = 0
    bytes_out: int = 0
    seconds: float = 0.0
    worker: str = ""

    def to_json(self) -> str:
        return json.dumps(asdict(self), ensure_ascii=False)


class WorkerWithoutCommand(Exception):
    """A worker cannot run the quire command; ``worker`` is its address,
    ``reason`` why."""

    def __init__(self, worker: str, reason: str) -> None:
        super().__init__(f"worker {worker} cannot run the quire command: {reason}")
        self.worker = worker
        self.reason = reason


def find_inputs(src_dir: str) -> list[str]:
    """Every regular file under src_dir whose name ends in .pdf (any case), as
    paths relative to it, sorted. Links to files count; links to folders are
    not followed."""
    found = []
    for folder, dirs, files in os.walk(src_dir):
        dirs.sort()
        for name in files:
            path = os.path.join(folder, name)
            if name.lower().endswith(".pdf") and os.path.isfile(path):
                found.append(os.path.relpath(path, src_dir))
    return sorted(found)


def command_problem(quire: str) -> str:
    """Why the quire command cannot run here ("" when it can): not found, not
    executable, or not answering --version as quire does."""
    path = shutil.which(quire)
    if path is None:
        return f"no command '{quire}' (not on PATH, or no such file)" if os.sep not in quire else \
            f"'{quire}' does not exist or is not executable"
    try:
        r = subprocess.run([path, "--version"], capture_output=True, text=True, errors="replace", timeout=60)
    except (OSError, subprocess.TimeoutExpired) as e:
        return f"'{path}' does not run: {e}"
    if r.returncode != 0 or not r.stdout.startswith("quire "):
        return f"'{path}' is not the quire command ('--version' gave no 'quire' line)"
    return ""


def _worker_address() -> str:
    try:
        from distributed import get_worker
        return get_worker().address
    except Exception:  # not on a worker (a test calling the task directly)
        return ""


def _up_to_date(quire: str, src: str, dst: str) -> bool:
    """The output exists, is no older than its input and is linearized."""
    try:
        if os.stat(dst).st_mtime < os.stat(src).st_mtime:
            return False
    except OSError:
        return False
    return subprocess.run([quire, "check", "--", dst], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def _stopped(returncode: int, stderr: str) -> str:
    last = stderr.strip().splitlines()[-1] if stderr.strip() else ""
    if returncode < 0:
        text = f"quire was killed by signal {-returncode}"
    else:
        text = f"quire exited with status {returncode} and no result"
    return f"{text}: {last}" if last else text


def linearize_one(quire: str, src_dir: str, dst_dir: str, rel: str, skip_linearized: bool = False,
                  timeout: float | None = None) -> dict:
    """Linearize src_dir/rel into dst_dir/rel with one run of the quire command;
    returns the fields of its FileResult (a plain dict, which travels between
    processes without this module), and "no_command": True when the command
    itself could not be started.

    Never raises: whatever happens (the command missing, a crash, a timeout,
    a folder that cannot be made) ends in a "failed" result that says so.
    """
    start = time.monotonic()
    src = os.path.join(src_dir, rel)
    dst = os.path.join(dst_dir, rel)
    worker = _worker_address()

    def result(status: str, message: str = "", bytes_in: int = 0, bytes_out: int = 0, **more) -> dict:
        return {"path": rel, "status": status, "message": message, "bytes_in": bytes_in,
                "bytes_out": bytes_out, "seconds": round(time.monotonic() - start, 3), "worker": worker, **more}

    try:
        if skip_linearized and _up_to_date(quire, src, dst):
            size = os.stat(src).st_size
            return result("skipped", "the output is up to date", size, os.stat(dst).st_size)
        os.makedirs(os.path.dirname(dst) or ".", exist_ok=True)
        run = subprocess.run([quire, "optimize", "--json", "--", src, dst], capture_output=True,
                             text=True, errors="backslashreplace", timeout=timeout)
    except subprocess.TimeoutExpired:
        return result("failed", f"quire did not finish within {timeout:g} s")
    except (FileNotFoundError, PermissionError) as e:
        if e.filename == quire:
            return result("failed", f"'{quire}' cannot be run: {e.strerror}", no_command=True)
        return result("failed", f"{type(e).__name__}: {e}")
    except Exception as e:  # a folder that cannot be made...
        return result("failed", f"{type(e).__name__}: {e}")
    try:
        answer = json.loads(run.stdout.splitlines()[0])
    except (IndexError, ValueError):
        return result("failed", _stopped(run.returncode, run.stderr))
    status = "ok" if answer.get("result") == "linearized" else "failed"
    return result(status, answer.get("message", ""), answer.get("bytes_in", 0), answer.get("bytes_out", 0))


def send_by_value() -> None:
    """Let the functions of this module travel to the workers by value, so that
    the workers need not have this package."""
    try:
        import cloudpickle

        import quire_dask
        cloudpickle.register_pickle_by_value(quire_dask)
    except (ImportError, AttributeError, ValueError):
        pass


def run(client, quire: str, src_dir: str, dst_dir: str, skip_linearized: bool = False,
        timeout: float | None = None, inputs: Iterable[str] | None = None) -> Iterator[FileResult]:
    """Linearize every input on the cluster that client (a distributed.Client)
    reaches; yields one result per input, as the tasks finish. A task that the
    cluster loses (its worker died, say) is reported failed, as is each input
    whose task could not run. A worker that cannot start the command raises
    WorkerWithoutCommand, after the tasks not yet finished are cancelled; so
    does closing the generator early cancel them."""
    from distributed import as_completed

    send_by_value()
    inputs = list(find_inputs(src_dir) if inputs is None else inputs)
    futures = {}
    for rel in inputs:
        f = client.submit(linearize_one, quire, src_dir, dst_dir, rel, skip_linearized, timeout,
                          pure=False, retries=0)
        futures[f] = rel
    pending = set(futures)
    try:
        for f in as_completed(futures):
            rel = futures[f]
            pending.discard(f)
            try:
                fields = f.result()
            except Exception as e:  # KilledWorker, a cancelled task...
                yield FileResult(rel, "failed", f"the task failed on the cluster: {type(e).__name__}: {e}")
                continue
            finally:
                f.release()
            if fields.pop("no_command", False):
                raise WorkerWithoutCommand(fields["worker"] or "?", fields["message"])
            yield FileResult(**fields)
    finally:
        if pending:
            client.cancel(list(pending))
