"""Linearize PDF files for fast web view and check whether they are linearized.

A linearized PDF file (ISO 32000-1 Annex F) stands in an order that lets a
viewer show the first page before the rest of the file has arrived.

    import quire
    quire.optimize("report.pdf", "report-web.pdf")
    assert quire.check("report-web.pdf")

The functions call the C library libquire through ctypes. It is found by its
name, libquire.so.0, on the system's library path, or at the path that the
environment variable QUIRE_LIBRARY names. The library is loaded at the first
call, not at import.

Paths may be str, bytes or any path-like object; str paths are encoded with
the file system encoding, bytes are passed through unchanged.

The library serves one caller at a time; this module holds a lock around each
call, so its functions may be called from several threads.
"""

from __future__ import annotations

import ctypes
import os
import threading
from typing import Union

__all__ = ["QuireError", "check", "optimize"]
__version__ = "0.1.0"

SONAME = "libquire.so.0"

PathArg = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


class QuireError(Exception):
    """A quire call failed. ``message`` holds the library's message."""

    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message


_lock = threading.Lock()
_lib: ctypes.CDLL | None = None


def _load() -> ctypes.CDLL:
    """Return the library, loading it on first use. Call with _lock held."""
    global _lib
    if _lib is None:
        name = os.environ.get("QUIRE_LIBRARY") or SONAME
        try:
            lib = ctypes.CDLL(name)
        except OSError as e:
            raise QuireError(
                f"cannot load the quire library '{name}' ({e}): install quire, "
                f"or set QUIRE_LIBRARY to the path of {SONAME}") from None
        try:
            lib.quire_last_error.restype = ctypes.c_char_p
            lib.quire_last_error.argtypes = []
            lib.quire_check.restype = ctypes.c_int
            lib.quire_check.argtypes = [ctypes.c_char_p]
        except AttributeError:
            raise QuireError(
                f"'{name}' is not the quire library: it lacks quire_check; "
                f"set QUIRE_LIBRARY to the path of {SONAME}") from None
        _lib = lib
    return _lib


def _path(p: PathArg) -> bytes:
    p = os.fspath(p)
    if isinstance(p, str):
        p = os.fsencode(p)
    if b"\0" in p:
        raise ValueError("embedded null byte in path")
    return p


def _message(lib: ctypes.CDLL) -> str:
    return lib.quire_last_error().decode("utf-8", "backslashreplace")


def check(path: PathArg) -> bool:
    """Tell whether the PDF file at ``path`` is linearized.

    Returns True when it is. Returns False when it is not, and also when the
    file cannot be read or is not a PDF file: the check reads only the file's
    size and its first 1023 bytes.
    """
    p = _path(path)
    with _lock:
        return _load().quire_check(p) == 1


def optimize(src: PathArg, dst: PathArg) -> None:
    """Write the linearized form of the PDF file ``src`` to ``dst``.

    ``dst`` is created or replaced only when the whole output has been built,
    so a failure leaves it as it was; ``src`` and ``dst`` may be the same
    file. Raises QuireError with the library's message when the file cannot
    be optimized (unreadable, encrypted, no pages...), and also when the
    loaded library has no quire_optimize.
    """
    s, d = _path(src), _path(dst)
    with _lock:
        lib = _load()
        try:
            fn = lib.quire_optimize
        except AttributeError:
            raise QuireError(
                f"the loaded quire library '{lib._name}' has no quire_optimize: "
                f"it is too old; install a newer quire or set QUIRE_LIBRARY") from None
        fn.restype = ctypes.c_int
        fn.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        if fn(s, d) != 1:
            raise QuireError(_message(lib))
