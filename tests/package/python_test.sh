#!/bin/sh
# The Python packages as users get them.
#
#   python_test.sh venv PYTHON SOURCE_DIR QUIRE CORPUS
#       installs python/ into a new virtual environment, offline, with the
#       README's command (which builds the extension module with CMake), runs
#       the package's tests against the installed copy (not the source
#       folder), with the command QUIRE and the corpus for the tests that
#       compare with them, and runs the Dask test
#       (python/tests/dask_cluster_test.py) with quire_dask from the virtual
#       environment: a local cluster of two worker processes linearizes the
#       corpus, and the run's failures (no scheduler, a worker without the
#       command, no distributed module) are each one line
#
# Exits 0 when every check passes, 77 when what it needs is missing (the
# venv module, pybind11), and 1 otherwise. Without dask and distributed, or
# without the corpus, the Dask test is left out, saying so.
set -eu

mode=$1 python=$2 src=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/quire-python.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
unset PYTHONPATH

case $mode in
venv)
  quire=$4 corpus=$5
  if ! "$python" -m venv --help >/dev/null 2>&1 || ! "$python" -c 'import ensurepip' 2>/dev/null; then
    echo "skipped: $python has no venv module with pip (Debian: python3-venv)"
    exit 77
  fi
  if [ ! -f /usr/share/cmake/pybind11/pybind11Config.cmake ] && [ ! -f /usr/lib/cmake/pybind11/pybind11Config.cmake ]; then
    echo "skipped: no pybind11 to build the extension module with (Debian: pybind11-dev python3-dev)"
    exit 77
  fi
  # The README's command, with no package index to reach.
  PIP_NO_INDEX=1 "$python" -m venv --system-site-packages v >venv.log 2>&1 ||
    { cat venv.log; fail "python3 -m venv --system-site-packages v"; }
  PIP_NO_INDEX=1 v/bin/pip install --no-build-isolation "$src/python" >pip.log 2>&1 ||
    { cat pip.log; fail "v/bin/pip install --no-build-isolation ./python"; }
  # The installed copy is the one imported, from outside the source tree.
  where=$(v/bin/python -c 'import quire, quire_dask; print(quire._quire.__file__)') ||
    fail "the installed package does not import"
  case $where in
    "$work"/v/*) ;;
    *) fail "quire was imported from $where, not from the virtual environment" ;;
  esac
  # The tests, and the sample they read from beside their folder, without the
  # package's source.
  mkdir "$work/copy"
  cp -R "$src/python/tests" "$work/copy/tests"
  cp -R "$src/samples" "$work/samples"
  (cd "$work/copy" && QUIRE_CLI=$quire QUIRE_CORPUS=$corpus PYTHONDONTWRITEBYTECODE=1 "$work/v/bin/python" -m unittest \
    discover -s tests -t tests -p 'test_*.py') || fail "the package's tests against the installed copy"
  # quire_dask from the virtual environment, on a local cluster.
  if ! v/bin/python -c 'import dask, distributed' 2>/dev/null; then
    echo "the Dask test is left out: $python cannot import dask and distributed (Debian: python3-dask python3-distributed)"
  elif [ ! -d "$corpus" ]; then
    echo "the Dask test is left out: no corpus in $corpus"
  else
    QUIRE_CLI=$quire QUIRE_CORPUS=$corpus QUIRE_PYTHON_DIR=$src/python QUIRE_DASK_PYTHON=$work/v/bin/python \
      PYTHONDONTWRITEBYTECODE=1 "$python" "$src/python/tests/dask_cluster_test.py" || fail "the Dask test"
  fi
  # It uninstalls cleanly too.
  v/bin/pip uninstall -y quire >uninstall.log 2>&1 || { cat uninstall.log; fail "pip uninstall quire"; }
  ! v/bin/python -c 'import quire' 2>/dev/null || fail "quire still imports after pip uninstall"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
echo "passed"
