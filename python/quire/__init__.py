"""Linearize PDF files for fast web view and check whether they are linearized.

A linearized PDF file (ISO 32000-1 Annex F) stands in an order that lets a
viewer show the first page before the rest of the file has arrived.

    import quire
    quire.optimize("report.pdf", "report-web.pdf", object_streams="always")
    assert quire.check("report-web.pdf")
    result = quire.check_full("report-web.pdf", strict=True)
    for finding in result.findings:
        print(finding.grade, finding.what)
    for item in quire.optimize_many([("a.pdf", "a-web.pdf"), ("b.pdf", "b-web.pdf")], jobs=2):
        print(item.src, "ok" if item.ok else item.error.message)

The functions run the quire library's own code, linked into the extension
module quire._quire, with every choice the command has (the C interface
runs with the defaults). Each call releases the interpreter's lock while the
library works; calls from several threads take turns, since the library
serves one caller at a time. optimize_many works on several files at once in
worker processes.

Paths may be str, bytes or any path-like object; str paths are encoded with
the file system encoding, bytes are passed through unchanged.
"""

from __future__ import annotations

import concurrent.futures
import multiprocessing
import os
from dataclasses import dataclass
from typing import Callable, Iterable, Optional, Union

try:
    from . import _quire
except ImportError as e:
    raise ImportError(
        f"quire's extension module quire._quire is not built ({e}): install the package with "
        f"'pip install ./python' from quire's source tree, or build the target quire_python with CMake and put the "
        f"build's python/ folder on PYTHONPATH") from None

__all__ = ["BatchItem", "CheckResult", "Finding", "FullCheckResult", "OptimizeResult", "QuireError", "check",
           "check_full", "optimize", "optimize_many"]
__version__ = "0.1.0"

PathArg = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

OBJECT_STREAMS = ("auto", "always", "never")
PAGE_TREES = ("balanced", "flat")


class QuireError(Exception):
    """A file could not be linearized.

    ``message`` is the library's message ("cannot open file 'a.pdf'"),
    ``kind`` the kind of failure, one name for each message the library
    has ("cannot_open_input", "encrypted_input", "signed_input",
    "unreadable_pages", "cannot_write_output", ...; "worker_crashed" when a
    worker process of optimize_many stopped before it reported), and
    ``errno`` the system's error number where a system call failed (0
    otherwise).
    """

    def __init__(self, message: str, kind: str, errno: int = 0) -> None:
        super().__init__(message)
        self.message = message
        self.kind = kind
        self.errno = errno


@dataclass(frozen=True)
class CheckResult:
    """The answer of ``check(path, reason=True)``.

    ``linearized`` tells whether the file is linearized; ``message`` is the
    library's reason when it is not (a missing file and a file that is not a
    PDF file included), and the empty string when it is; ``kind`` names the
    reason ("l_mismatch", "cannot_stat", ...; "none" when linearized). The
    result is true in a boolean context exactly when the file is linearized.
    """

    linearized: bool
    message: str
    kind: str = "none"

    def __bool__(self) -> bool:
        return self.linearized


@dataclass(frozen=True)
class Finding:
    """One fault that the complete check found.

    ``grade`` is "error" (what a viewer follows leads to wrong bytes) or
    "deviation" (the hint tables disagree with the file in a way viewers
    tolerate); ``what`` says what, in one line; ``object``, ``offset``,
    ``table`` ("page offset", "shared object", "outline") and ``entry`` (the
    table's entry: a page, a shared object group) say where, each None when
    the finding does not concern one.
    """

    grade: str
    what: str
    object: Optional[int]
    offset: Optional[int]
    table: Optional[str]
    entry: Optional[int]


@dataclass(frozen=True)
class FullCheckResult:
    """The answer of ``check_full()``.

    ``ok`` is the verdict: the file is linearized and holds no error (nor,
    with strict, a deviation); the result is true in a boolean context
    exactly then. ``linearized`` tells whether the header check passed,
    ``message`` and ``kind`` why not when it did not; ``findings`` lists
    every fault found.
    """

    ok: bool
    linearized: bool
    message: str
    kind: str
    findings: tuple[Finding, ...]
    strict: bool = False

    def __bool__(self) -> bool:
        return self.ok

    @property
    def errors(self) -> list[Finding]:
        return [f for f in self.findings if f.grade == "error"]

    @property
    def deviations(self) -> list[Finding]:
        return [f for f in self.findings if f.grade == "deviation"]


@dataclass(frozen=True)
class OptimizeResult:
    """What ``optimize()`` did: the pages written, how many of them were
    empty pages written for pages that could not be read
    (replace_unreadable_pages), whether a signed file was written with its
    signatures given up (allow_signed), and the sizes read and written."""

    page_count: int
    replaced_pages: int
    signatures_invalidated: bool
    bytes_in: int
    bytes_out: int


@dataclass(frozen=True)
class BatchItem:
    """One file of ``optimize_many()``: its paths as given, and either the
    result or the error."""

    src: PathArg
    dst: PathArg
    result: Optional[OptimizeResult]
    error: Optional[QuireError]

    @property
    def ok(self) -> bool:
        return self.error is None


def _path(p: PathArg) -> bytes:
    p = os.fspath(p)
    if isinstance(p, str):
        p = os.fsencode(p)
    if b"\0" in p:
        raise ValueError("embedded null byte in path")
    return p


def _text(b: bytes) -> str:
    return b.decode("utf-8", "backslashreplace")


def _error(failure) -> QuireError:
    kind, message, errno = failure
    return QuireError(_text(message), kind, errno)


def _options(object_streams, page_tree, compress_streams, allow_signed, replace_unreadable_pages) -> tuple:
    if object_streams not in OBJECT_STREAMS:
        raise ValueError(f"object_streams is 'auto', 'always' or 'never', not {object_streams!r}")
    if page_tree not in PAGE_TREES:
        raise ValueError(f"page_tree is 'balanced' or 'flat', not {page_tree!r}")
    return (object_streams, page_tree, bool(compress_streams), bool(allow_signed), bool(replace_unreadable_pages))


def _size(p: bytes) -> int:
    try:
        return os.stat(p).st_size
    except OSError:
        return 0


def _run(src: bytes, dst: bytes, options: tuple):
    """One run, as plain values: (failure, None) or (None, report)."""
    bytes_in = _size(src)
    failure, report = _quire.optimize(src, dst, *options)
    if report is not None:
        report["bytes_in"] = bytes_in
    return failure, report


def _outcome(failure, report) -> tuple[Optional[OptimizeResult], Optional[QuireError]]:
    if failure is not None:
        return None, _error(failure)
    return OptimizeResult(report["page_count"], report["replaced_pages"], report["signatures_invalidated"],
                          report["bytes_in"], report["bytes_out"]), None


def optimize(src: PathArg, dst: PathArg, *, object_streams: str = "auto", page_tree: str = "balanced",
             compress_streams: bool = False, allow_signed: bool = False,
             replace_unreadable_pages: bool = False) -> OptimizeResult:
    """Write the linearized form of the PDF file ``src`` to ``dst``.

    ``dst`` is created or replaced only when the whole output has been built,
    so a failure leaves it as it was; ``src`` and ``dst`` may be the same
    file. The choices are the command's:

    - ``object_streams``: "auto" (object streams and cross-reference streams
      when the input has them, else classic cross-reference tables),
      "always" or "never";
    - ``page_tree``: "balanced" (nodes of at most 32 kids, the last page a
      kid of the root) or "flat" (one node whose kids are all the pages);
    - ``compress_streams``: streams without a filter get /FlateDecode when
      that makes them smaller (XMP metadata excepted);
    - ``allow_signed``: write a signed file too, whose signatures are then
      no longer valid (the result says so), instead of refusing it;
    - ``replace_unreadable_pages``: write an empty page in the place of each
      page that cannot be read (the result counts them), instead of failing.

    Returns an OptimizeResult. Raises QuireError, with the library's message
    and its kind, when the file cannot be linearized (unreadable, encrypted,
    signed, no pages, an output that cannot be written...), and ValueError
    for a choice that is none of the above.
    """
    options = _options(object_streams, page_tree, compress_streams, allow_signed, replace_unreadable_pages)
    result, error = _outcome(*_run(_path(src), _path(dst), options))
    if error is not None:
        raise error
    return result


def check(path: PathArg, reason: bool = False) -> bool | CheckResult:
    """Tell whether the PDF file at ``path`` is linearized.

    Returns True when it is and False when it is not; with ``reason=True`` a
    CheckResult that also carries the library's reason. Only the file's size
    and its first 1023 bytes are read. A file that cannot be read or is not a
    PDF file is not linearized: the check answers False for it, with the
    reason ("cannot stat '...'", "file does not start with %PDF-"), and
    raises nothing.
    """
    linearized, failure = _quire.check(_path(path))
    if not reason:
        return linearized
    if linearized:
        return CheckResult(True, "")
    kind, message, _ = failure
    return CheckResult(False, _text(message), kind)


def check_full(path: PathArg, *, strict: bool = False) -> FullCheckResult:
    """Check every structure of the linearized PDF file at ``path``, as
    ``quire check --full`` does: the linearization dictionary, the
    cross-reference sections, the hint tables against where each page's
    objects stand, and the parts.

    Returns a FullCheckResult: its verdict ``ok`` (linearized, and no error
    found, nor with ``strict`` a deviation) and the findings. A file that is
    not linearized, or cannot be read, has ``linearized`` false and the
    reason in ``message``; nothing is raised.
    """
    linearized, failure, raw = _quire.check_full(_path(path))
    findings = tuple(Finding(grade, _text(what), obj, offset, table, entry)
                     for grade, what, obj, offset, table, entry in raw)
    kind, message = ("none", "") if linearized else (failure[0], _text(failure[1]))
    ok = linearized and not any(f.grade == "error" or (strict and f.grade == "deviation") for f in findings)
    return FullCheckResult(ok, linearized, message, kind, findings, bool(strict))


def optimize_many(pairs: Iterable[tuple[PathArg, PathArg]], *, jobs: Optional[int] = None,
                  progress: Optional[Callable[[int, int, BatchItem], None]] = None,
                  **options) -> list[BatchItem]:
    """Linearize many files, each ``(src, dst)`` pair as ``optimize(src,
    dst, **options)`` does, ``jobs`` files at a time in worker processes
    (default: one per processor; 1 works in this process).

    Returns a BatchItem per pair, in the order of ``pairs``; a file that
    cannot be linearized does not stop the others, its item carries the
    QuireError. ``progress(done, total, item)`` is called in the calling
    thread each time a file is finished, in the order they finish.

    The workers are started with multiprocessing's "forkserver" method: a
    script that calls optimize_many does so under ``if __name__ ==
    "__main__":``.
    """
    run_options = _options(options.pop("object_streams", "auto"), options.pop("page_tree", "balanced"),
                           options.pop("compress_streams", False), options.pop("allow_signed", False),
                           options.pop("replace_unreadable_pages", False))
    if options:
        raise TypeError(f"optimize_many() got an unexpected keyword argument {next(iter(options))!r}")
    pairs = [(src, dst) for src, dst in pairs]
    paths = [(_path(src), _path(dst)) for src, dst in pairs]
    if jobs is None:
        jobs = os.cpu_count() or 1
    if not isinstance(jobs, int) or jobs < 1:
        raise ValueError(f"jobs is a number of worker processes, 1 or more, not {jobs!r}")
    jobs = min(jobs, max(len(pairs), 1))

    items: list[Optional[BatchItem]] = [None] * len(pairs)
    done = 0

    def finish(i: int, failure, report) -> None:
        nonlocal done
        result, error = _outcome(failure, report)
        items[i] = BatchItem(pairs[i][0], pairs[i][1], result, error)
        done += 1
        if progress is not None:
            progress(done, len(pairs), items[i])

    if jobs == 1:
        for i, (src, dst) in enumerate(paths):
            finish(i, *_run(src, dst, run_options))
        return items

    context = multiprocessing.get_context("forkserver")
    with concurrent.futures.ProcessPoolExecutor(max_workers=jobs, mp_context=context) as pool:
        futures = {pool.submit(_run, src, dst, run_options): i for i, (src, dst) in enumerate(paths)}
        for future in concurrent.futures.as_completed(futures):
            try:
                failure, report = future.result()
            except concurrent.futures.process.BrokenProcessPool:
                failure, report = ("worker_crashed", b"the worker process stopped before it reported", 0), None
            finish(futures[future], failure, report)
    return items
