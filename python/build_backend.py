"""The build backend of the quire distribution (the packages quire and quire_dask), PEP 517, with the
standard library alone.

The package quire holds an extension module, quire._quire, built from the
library's code by the project's CMake (the target quire_python, with pybind11).
So a wheel is built from the source tree this folder stands in: the backend
configures and builds that target in a temporary folder with cmake (Debian:
cmake, build-essential, pybind11-dev, python3-dev), then packs the module
with the packages' Python files. Nothing is fetched: `pip install ./python`
works offline, with or without --no-build-isolation.
"""

from __future__ import annotations

import base64
import glob
import hashlib
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

NAME = "quire"
VERSION = "0.1.0"
PACKAGES = ["quire", "quire_dask"]
HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent
DIST_INFO = f"{NAME}-{VERSION}.dist-info"


def _tag() -> str:
    python = f"cp{sys.version_info.major}{sys.version_info.minor}"
    return f"{python}-{python}-{sysconfig.get_platform().replace('-', '_').replace('.', '_')}"


def _metadata() -> str:
    readme = (HERE / "README.md").read_text(encoding="utf-8")
    return ("Metadata-Version: 2.1\n"
            f"Name: {NAME}\n"
            f"Version: {VERSION}\n"
            "Summary: Linearize PDF files for fast web view, and check whether they are\n"
            "License: MIT\n"
            "Requires-Python: >=3.9\n"
            "Provides-Extra: dask\n"
            "Requires-Dist: dask; extra == \"dask\"\n"
            "Requires-Dist: distributed; extra == \"dask\"\n"
            "Description-Content-Type: text/markdown\n"
            "\n" + readme)


def _wheel_file() -> str:
    return f"Wheel-Version: 1.0\nGenerator: {NAME} build_backend\nRoot-Is-Purelib: false\nTag: {_tag()}\n"


def _sources() -> list[pathlib.Path]:
    return sorted(p for package in PACKAGES for p in (HERE / package).rglob("*.py") if "__pycache__" not in p.parts)


def _record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def _run(args: list[str]) -> None:
    print("quire build:", " ".join(args), file=sys.stderr, flush=True)
    if subprocess.run(args).returncode != 0:
        raise RuntimeError(f"building quire's extension module failed: {' '.join(args)} (it needs cmake, a C++20 "
                           "compiler, pybind11 and the Python headers; Debian: cmake build-essential pybind11-dev "
                           "python3-dev)")


def _build_extension(build_dir: pathlib.Path) -> pathlib.Path:
    """Build the target quire_python in build_dir; the path of the module."""
    if shutil.which("cmake") is None:
        raise RuntimeError("building quire's extension module needs cmake (Debian: cmake build-essential "
                           "pybind11-dev python3-dev)")
    if not (SOURCE / "CMakeLists.txt").is_file():
        raise RuntimeError(f"quire's source tree, with its CMakeLists.txt, is to stand above {HERE}")
    _run(["cmake", "-S", str(SOURCE), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
          "-DQUIRE_BUILD_TESTS=OFF", f"-DPython_EXECUTABLE={sys.executable}"])
    jobs = [] if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") else ["-j", str(min(os.cpu_count() or 1, 8))]
    _run(["cmake", "--build", str(build_dir), "--target", "quire_python"] + jobs)
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    module = build_dir / "python" / "quire" / f"_quire{suffix}"
    if not module.is_file():
        found = glob.glob(str(build_dir / "python" / "quire" / "_quire*"))
        raise RuntimeError(f"the build made no {module.name} for this Python ({sys.executable})"
                           + (f"; it has {', '.join(found)}, for another Python" if found else ""))
    return module


def _write_wheel(wheel_directory: str, files: dict[str, bytes]) -> str:
    """Write a wheel of the given members (names in the wheel) and its RECORD."""
    files = dict(files)
    files[f"{DIST_INFO}/METADATA"] = _metadata().encode()
    files[f"{DIST_INFO}/WHEEL"] = _wheel_file().encode()
    record = [_record_line(n, d) for n, d in files.items()] + [f"{DIST_INFO}/RECORD,,"]
    files[f"{DIST_INFO}/RECORD"] = ("\n".join(record) + "\n").encode()
    wheel_name = f"{NAME}-{VERSION}-{_tag()}.whl"
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files.items():
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.external_attr = (0o755 if name.endswith(".so") else 0o644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    return wheel_name


def get_requires_for_build_wheel(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    files = {p.relative_to(HERE).as_posix(): p.read_bytes() for p in _sources()}
    with tempfile.TemporaryDirectory(prefix="quire-build-") as build_dir:
        module = _build_extension(pathlib.Path(build_dir))
        files[f"quire/{module.name}"] = module.read_bytes()
    return _write_wheel(wheel_directory, files)
