"""python3 -m quire_dask [OPTIONS] SCHEDULER_ADDRESS SRC_DIR DST_DIR"""

from __future__ import annotations

import argparse
import os
import shutil
import sys

from quire_dask import run

DESCRIPTION = """\
Linearize every PDF file under SRC_DIR into the same place under DST_DIR, on
the Dask cluster whose scheduler is at SCHEDULER_ADDRESS (tcp://HOST:PORT),
one run of the quire command per file. Prints one line per file, in the order
of the paths: 'PATH: ok', 'PATH: skipped: WHY' or 'PATH: failed: MESSAGE'
(with --json one JSON object per line), and a summary on standard error.
Exit status: 0 every file is ok or skipped; 1 a file failed; 2 usage error."""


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
    p.add_argument("--json", action="store_true", help="print one JSON object per file")
    args = p.parse_args(argv)
    if not os.path.isdir(args.src_dir):
        p.error(f"SRC_DIR '{args.src_dir}' is not a folder")
    src_dir, dst_dir = os.path.abspath(args.src_dir), os.path.abspath(args.dst_dir)
    if os.path.commonpath([src_dir, dst_dir]) == src_dir and src_dir != dst_dir:
        p.error("DST_DIR must not lie inside SRC_DIR")

    from distributed import Client

    with Client(args.scheduler) as client:
        results = sorted(run(client, args.quire, src_dir, dst_dir, args.skip_linearized, args.timeout),
                         key=lambda r: r.path)
    counts = {"ok": 0, "skipped": 0, "failed": 0}
    for r in results:
        counts[r.status] += 1
        if args.json:
            print(r.to_json())
        else:
            print(f"{r.path}: {r.status}" + (f": {r.message}" if r.message and r.status != "ok" else ""))
    print(f"quire_dask: {len(results)} files, {counts['ok']} ok, {counts['skipped']} skipped, "
          f"{counts['failed']} failed", file=sys.stderr)
    return 1 if counts["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
