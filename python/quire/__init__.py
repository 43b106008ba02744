"""Linearize PDF files for fast web view and check whether they are linearized.

A linearized PDF file (ISO 32000-1 Annex F) stands in an order that lets a
viewer show the first page before the rest of the file has arrived.

    import quire
    quire.optimize("report.pdf", "report-web.pdf")
    assert quire.check("report-web.pdf")
    result = quire.check("report.pdf", reason=True)
    if not result:
        print(result.message)        # "/L mismatch: ..." or "cannot stat '...'"

The functions call the C library libquire through ctypes. It is loaded when
this module is imported: by its name, libquire.so.0, on the system's library
path, or from the path that the environment variable QUIRE_LIBRARY names.
When it cannot be loaded, the import raises ImportError saying why and what
to set.

Paths may be str, bytes or any path-like object; str paths are encoded with
the file system encoding, bytes are passed through unchanged.

The library serves one caller at a time; this module holds a lock around each
call and the reading of its message, so its functions may be called from
several threads.
"""

from __future__ import annotations

import ctypes
import os
import threading
from dataclasses import dataclass
from typing import Union

__all__ = ["CheckResult", "QuireError", "check", "optimize"]
__version__ = "0.1.0"

SONAME = "libquire.so.0"

PathArg = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

# The functions of the library this module calls, with their argument types.
_SIGNATURES = {
    "quire_last_error": (ctypes.c_char_p, []),
    "quire_check": (ctypes.c_int, [ctypes.c_char_p]),
    "quire_optimize": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_char_p]),
}


class QuireError(Exception):
    """A quire call failed. ``message`` holds the library's message."""

    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message


@dataclass(frozen=True)
class CheckResult:
    """The answer of ``check(path, reason=True)``.

    ``linearized`` tells whether the file is linearized; ``message`` is the
    library's reason when it is not (a missing file and a file that is not a
    PDF file included), and the empty string when it is. The result is true
    in a boolean context exactly when the file is linearized.
    """

    linearized: bool
    message: str

    def __bool__(self) -> bool:
        return self.linearized


def _load(name: str) -> ctypes.CDLL:
    """Load the library and declare its functions; ImportError when it cannot."""
    try:
        lib = ctypes.CDLL(name)
    except OSError as e:
        raise ImportError(
            f"cannot load the quire library '{name}': {e}; install quire (cmake --install), "
            f"add the folder that holds {SONAME} to LD_LIBRARY_PATH, "
            f"or set QUIRE_LIBRARY to the path of {SONAME}") from None
    for fn_name, (restype, argtypes) in _SIGNATURES.items():
        try:
            fn = getattr(lib, fn_name)
        except AttributeError:
            raise ImportError(
                f"'{name}' is not the quire library, or one too old: it has no {fn_name}; "
                f"set QUIRE_LIBRARY to the path of quire's {SONAME}") from None
        fn.restype = restype
        fn.argtypes = argtypes
    return lib


_lock = threading.Lock()
_lib = _load(os.environ.get("QUIRE_LIBRARY") or SONAME)


def _path(p: PathArg) -> bytes:
    p = os.fspath(p)
    if isinstance(p, str):
        p = os.fsencode(p)
    if b"\0" in p:
        raise ValueError("embedded null byte in path")
    return p


def _message() -> str:
    """The library's message, decoded; call with _lock held."""
    return _lib.quire_last_error().decode("utf-8", "backslashreplace")


def check(path: PathArg, reason: bool = False) -> bool | CheckResult:
    """Tell whether the PDF file at ``path`` is linearized.

    Returns True when it is and False when it is not; with ``reason=True`` a
    CheckResult that also carries the library's reason. Only the file's size
    and its first 1023 bytes are read. A file that cannot be read or is not a
    PDF file is not linearized: the check answers False for it, with the
    reason ("cannot stat '...'", "file does not start with %PDF-"), and
    raises nothing.
    """
    p = _path(path)
    with _lock:
        linearized = _lib.quire_check(p) == 1
        message = "" if linearized else _message()
    return CheckResult(linearized, message) if reason else linearized


def optimize(src: PathArg, dst: PathArg) -> None:
    """Write the linearized form of the PDF file ``src`` to ``dst``.

    ``dst`` is created or replaced only when the whole output has been built,
    so a failure leaves it as it was; ``src`` and ``dst`` may be the same
    file. Raises QuireError with the library's message when the file cannot
    be linearized (unreadable, encrypted, no pages, an output that cannot be
    written...).
    """
    s, d = _path(src), _path(dst)
    with _lock:
        if _lib.quire_optimize(s, d) != 1:
            raise QuireError(_message())
