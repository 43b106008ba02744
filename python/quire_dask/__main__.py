"""python3 -m quire_dask [OPTIONS] SCHEDULER_ADDRESS SRC_DIR DST_DIR"""

from __future__ import annotations

import argparse
import logging
import os
import shutil
import sys
import time

from quire_dask import WorkerWithoutCommand, command_problem, find_inputs, run, send_by_value

DESCRIPTION = """\
Linearize every PDF file under SRC_DIR into the same place under DST_DIR, on
the Dask cluster whose scheduler is at SCHEDULER_ADDRESS (tcp://HOST:PORT),
one run of the quire command per file. Prints one line per file as it
finishes: 'PATH: linearized (SIZE -> SIZE bytes)', 'PATH: skipped: WHY' or
'PATH: failed: MESSAGE' (with --json one JSON object per line), a progress
count on standard error when it is a terminal, and a summary there at the end.
Before any file, every worker is asked whether it can run the command.
Exit status: 0 every file is ok or skipped; 1 a file failed; 2 usage error,
or the run could not start or was stopped (the scheduler not reached, no
worker, a worker without the quire command)."""


def human_size(n: int) -> str:
    """Bytes as the quire command's summary shows them: "512 bytes", "1.5 KiB"."""
    if n < 1024:
        return f"{n} byte" if n == 1 else f"{n} bytes"
    value = n / 1024
    units = ["KiB", "MiB", "GiB", "TiB", "PiB", "EiB"]
    unit = 0
    while value >= 1023.95 and unit + 1 < len(units):
        value /= 1024
        unit += 1
    return f"{value:.1f} {units[unit]}"


class Progress:
    """'quire_dask: 3/10 files (30%)' on standard error when it is a terminal,
    erased before each line of output."""

    def __init__(self, total: int) -> None:
        self.total = total
        self.enabled = total > 1 and sys.stderr.isatty()
        self.shown = False

    def show(self, done: int) -> None:
        if self.enabled:
            sys.stdout.flush()
            sys.stderr.write(f"\r\033[Kquire_dask: {done}/{self.total} files ({done * 100 // self.total}%)")
            sys.stderr.flush()
            self.shown = True

    def clear(self) -> None:
        if self.shown:
            sys.stderr.write("\r\033[K")
            sys.stderr.flush()
            self.shown = False


def fail(text: str) -> int:
    print(f"quire_dask: {text}", file=sys.stderr)
    return 2


def main(argv: list[str] | None = None) -> int:
    p = argparse.ArgumentParser(prog="python3 -m quire_dask", description=DESCRIPTION,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("scheduler", metavar="SCHEDULER_ADDRESS")
    p.add_argument("src_dir", metavar="SRC_DIR")
    p.add_argument("dst_dir", metavar="DST_DIR")
    p.add_argument("--quire", default=shutil.which("quire") or "quire",
                   help="the quire command the workers run (default: quire on PATH)")
    p.add_argument("--skip-linearized", action="store_true",
                   help="skip a file whose output exists, is no older than it and is linearized")
    p.add_argument("--timeout", type=float, metavar="SECONDS",
                   help="fail a file whose run takes longer than this")
    p.add_argument("--connect-timeout", type=float, default=10, metavar="SECONDS",
                   help="give up when the scheduler cannot be reached, or no worker has joined it, within this "
                        "(default: 10)")
    p.add_argument("--json", action="store_true", help="print one JSON object per file")
    args = p.parse_args(argv)
    if not os.path.isdir(args.src_dir):
        p.error(f"SRC_DIR '{args.src_dir}' is not a folder")
    src_dir, dst_dir = os.path.abspath(args.src_dir), os.path.abspath(args.dst_dir)
    if os.path.commonpath([src_dir, dst_dir]) == src_dir and src_dir != dst_dir:
        p.error("DST_DIR must not lie inside SRC_DIR")

    try:
        from distributed import Client
    except ImportError as e:
        return fail(f"cannot import Dask's distributed module ({e}): install python3-dask and python3-distributed "
                    "(Debian), and make a virtual environment for quire with 'python3 -m venv "
                    "--system-site-packages' so that it sees them")
    # What goes wrong is said in one line here; distributed's own log would
    # say it again, with tracebacks.
    logging.getLogger("distributed").setLevel(logging.CRITICAL + 1)

    start = time.monotonic()
    wait = args.connect_timeout
    try:
        client = Client(args.scheduler, timeout=wait)
    except Exception as e:  # OSError, TimeoutError, a malformed address...
        reason = str(e).splitlines()[0] if str(e) else type(e).__name__
        return fail(f"cannot reach the scheduler at {args.scheduler} within {wait:g} s: {reason}")
    with client:
        try:
            client.wait_for_workers(1, timeout=wait)
        except Exception:
            return fail(f"no worker has joined the scheduler at {args.scheduler} within {wait:g} s")
        send_by_value()
        problems = {w: why for w, why in client.run(command_problem, args.quire).items() if why}
        if problems:
            worker = sorted(problems)[0]
            n = len(problems) - 1
            others = f" (and {n} other worker{'s' if n > 1 else ''})" if n else ""
            return fail(f"worker {worker}{others} cannot run the quire command: {problems[worker]}; install it "
                        "there, or name it with --quire PATH")

        results = []
        counts = {"ok": 0, "skipped": 0, "failed": 0}
        bytes_in = bytes_out = 0
        inputs = find_inputs(src_dir)
        progress = Progress(len(inputs))
        try:
            for r in run(client, args.quire, src_dir, dst_dir, args.skip_linearized, args.timeout, inputs):
                results.append(r)
                counts[r.status] += 1
                if r.status == "ok":
                    bytes_in += r.bytes_in
                    bytes_out += r.bytes_out
                progress.clear()
                if args.json:
                    print(r.to_json(), flush=True)
                elif r.status == "ok":
                    print(f"{r.path}: linearized ({r.bytes_in} -> {r.bytes_out} bytes)", flush=True)
                else:
                    print(f"{r.path}: {r.status}: {r.message}", flush=True)
                progress.show(len(results))
        except WorkerWithoutCommand as e:
            progress.clear()
            return fail(f"worker {e.worker} cannot run the quire command: {e.reason}; the run is stopped, with "
                        f"{len(results)} files done; install it there, or name it with --quire PATH")
        progress.clear()
    skips = f", {counts['skipped']} skipped (up to date)" if args.skip_linearized else ""
    print(f"quire_dask: {len(results)} files, {counts['ok']} linearized{skips}, {counts['failed']} failed; "
          f"{human_size(bytes_in)} in, {human_size(bytes_out)} out; {time.monotonic() - start:.2f} s",
          file=sys.stderr)
    return 1 if counts["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
