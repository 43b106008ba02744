"""The build backend of the quire distribution (the packages quire and quire_dask), PEP 517 and PEP 660,
with the standard library alone.

Both packages are pure Python, so a wheel is a zip file of their folders and
its metadata. Building needs nothing that a fresh virtual environment lacks:
`pip install ./python` works offline, with or without --no-build-isolation,
whatever setuptools or wheel are installed.
"""

from __future__ import annotations

import base64
import hashlib
import io
import os
import pathlib
import tarfile
import zipfile

NAME = "quire"
VERSION = "0.1.0"
PACKAGES = ["quire", "quire_dask"]
HERE = pathlib.Path(__file__).resolve().parent
TAG = "py3-none-any"
DIST_INFO = f"{NAME}-{VERSION}.dist-info"


def _metadata() -> str:
    readme = (HERE / "README.md").read_text(encoding="utf-8")
    return ("Metadata-Version: 2.1\n"
            f"Name: {NAME}\n"
            f"Version: {VERSION}\n"
            "Summary: Linearize PDF files for fast web view, and check whether they are (bindings to libquire)\n"
            "Requires-Python: >=3.9\n"
            "Provides-Extra: dask\n"
            "Requires-Dist: dask; extra == \"dask\"\n"
            "Requires-Dist: distributed; extra == \"dask\"\n"
            "Description-Content-Type: text/markdown\n"
            "\n" + readme)


def _wheel_file() -> str:
    return f"Wheel-Version: 1.0\nGenerator: {NAME} build_backend\nRoot-Is-Purelib: true\nTag: {TAG}\n"


def _sources() -> list[pathlib.Path]:
    return sorted(p for package in PACKAGES for p in (HERE / package).rglob("*.py") if "__pycache__" not in p.parts)


def _record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def _write_wheel(wheel_directory: str, files: dict[str, bytes]) -> str:
    """Write a wheel of the given members (names in the wheel) and its RECORD."""
    files = dict(files)
    files[f"{DIST_INFO}/METADATA"] = _metadata().encode()
    files[f"{DIST_INFO}/WHEEL"] = _wheel_file().encode()
    record = [_record_line(n, d) for n, d in files.items()] + [f"{DIST_INFO}/RECORD,,"]
    files[f"{DIST_INFO}/RECORD"] = ("\n".join(record) + "\n").encode()
    wheel_name = f"{NAME}-{VERSION}-{TAG}.whl"
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files.items():
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.external_attr = 0o644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    return wheel_name


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    files = {p.relative_to(HERE).as_posix(): p.read_bytes() for p in _sources()}
    return _write_wheel(wheel_directory, files)


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    # A path file that puts this folder on sys.path: edits take effect at once.
    return _write_wheel(wheel_directory, {f"_{NAME}_editable.pth": (str(HERE) + "\n").encode()})


def build_sdist(sdist_directory, config_settings=None):
    base = f"{NAME}-{VERSION}"
    name = f"{base}.tar.gz"
    members = [HERE / "pyproject.toml", HERE / "build_backend.py", HERE / "README.md"] + _sources()
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz", format=tarfile.PAX_FORMAT) as t:
        pkg_info = _metadata().encode()
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        info.size = len(pkg_info)
        t.addfile(info, io.BytesIO(pkg_info))
        for p in members:
            t.add(p, arcname=f"{base}/{p.relative_to(HERE).as_posix()}")
    return name
