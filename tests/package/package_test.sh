#!/bin/sh
# Installs the library into a temporary prefix and builds programs against it
# the two ways users do: with pkg-config and with find_package(quire CONFIG).
#
#   package_test.sh shared BUILD_DIR SOURCE_DIR CC CXX CMAKE LIBDIR
#       installs the already built BUILD_DIR (the shared library)
#   package_test.sh static BUILD_DIR SOURCE_DIR CC CXX CMAKE LIBDIR
#       configures and builds SOURCE_DIR with QUIRE_STATIC=ON in a temporary
#       folder first, then installs that
#
# Exits 0 when every check passes, 77 when a tool it needs is missing, and 1
# with a message otherwise.
set -eu

mode=$1 build=$2 src=$3 cc=$4 cxx=$5 cmake=$6 libdir=$7
here=$src/tests/package

for tool in pkg-config nm readelf; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quire-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The programs linearize the shipped sample, which is not linearized.
cp "$src/samples/sample.pdf" "$work/in.pdf"
expected="$work/in.pdf: /Linearized key missing in first object dictionary
$work/out.pdf: linearized"

# Build the library to install.
if [ "$mode" = static ]; then
  "$cmake" -S "$src" -B "$work/build" -DQUIRE_STATIC=ON -DQUIRE_BUILD_TESTS=OFF -DQUIRE_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "configuring the static variant"; }
  "$cmake" --build "$work/build" -j2 >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "building the static variant"; }
  build=$work/build
fi
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install"; }

# What is installed.
for f in include/quire.h bin/quire share/man/man1/quire.1 "$libdir/pkgconfig/quire.pc" \
         "$libdir/cmake/quire/quireConfig.cmake" "$libdir/cmake/quire/quireConfigVersion.cmake"; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
if command -v groff >/dev/null 2>&1; then
  warnings=$(groff -man -ww -z "$prefix/share/man/man1/quire.1" 2>&1)
  [ -z "$warnings" ] || fail "the man page does not format cleanly: $warnings"
fi

api=" inflate_decompress inflate_png_unfilter qv_deflate qv_inflate quire_check quire_cleanup quire_init
quire_last_error quire_optimize "
in_api() {
  case $api in *[[:space:]]$1[[:space:]]*) return 0 ;; esac
  return 1
}
if [ "$mode" = shared ]; then
  lib=$prefix/$libdir/libquire.so.0
  [ -f "$lib" ] || fail "libquire.so.0 is not installed"
  [ -L "$prefix/$libdir/libquire.so" ] || fail "the link libquire.so is not installed"
  readelf -d "$lib" | grep -q 'SONAME.*\[libquire\.so\.0\]' || fail "the SONAME is not libquire.so.0"
else
  archive=$prefix/$libdir/libquire.a
  [ -f "$archive" ] || fail "libquire.a is not installed"
  [ ! -e "$prefix/$libdir/libquire.so" ] || fail "the static variant installed libquire.so too"
  # Every strong global symbol is a function of quire.h or lives in namespace
  # quire, so that it cannot clash with a name of the program that links it.
  for sym in $(nm -g --defined-only "$archive" | awk 'NF == 3 && $2 ~ /^[TDBRC]$/ {print $3}'); do
    case $sym in
      _ZN5quire* | _ZT[VIS]N5quire* | _ZGVN5quire* | _ZTHN5quire* | _ZTWN5quire*) ;;
      *) in_api "$sym" || fail "libquire.a defines '$sym' outside namespace quire" ;;
    esac
  done
fi
# The command holds the library's code: it never loads the library.
readelf -d "$prefix/bin/quire" | grep -q 'NEEDED.*libquire' && fail "the $mode variant's command needs libquire.so"

# The installed command runs without help from the environment.
"$prefix/bin/quire" --version | grep -q '^quire ' || fail "the installed quire command does not run"

# 1. pkg-config.
pc_flags=--libs
[ "$mode" = static ] && pc_flags="--static --libs"
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 -Wall -Werror -o "$work/consumer_pc" "$here/consumer.c" \
  $(pkg-config --cflags quire) $(pkg-config $pc_flags quire) ||
  fail "building with pkg-config --cflags --libs quire"
out=$(LD_LIBRARY_PATH="$prefix/$libdir" "$work/consumer_pc" "$work/in.pdf" "$work/out.pdf") ||
  fail "the pkg-config program failed: $out"
[ "$out" = "$expected" ] || fail "the pkg-config program printed: $out"
# A failure's message reaches the program.
out=$(LD_LIBRARY_PATH="$prefix/$libdir" "$work/consumer_pc" "$work/missing.pdf" "$work/out2.pdf") && st=0 || st=$?
[ "$st" = 1 ] || fail "the pkg-config program exited with $st on a missing file, not 1"
[ "$out" = "cannot linearize: cannot open file '$work/missing.pdf'" ] || fail "the pkg-config program printed: $out"
[ ! -e "$work/out2.pdf" ] || fail "a failed run wrote its output"
rm "$work/out.pdf"

# 2. find_package(quire CONFIG), in a C-only project.
"$cmake" -S "$here/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  -DCONSUMER_SOURCE="$here/consumer.c" >"$work/consumer.log" 2>&1 &&
  "$cmake" --build "$work/consumer" >>"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log"; fail "building with find_package(quire CONFIG)"; }
out=$("$work/consumer/consumer" "$work/in.pdf" "$work/out.pdf") || fail "the find_package program failed: $out"
[ "$out" = "$expected" ] || fail "the find_package program printed: $out"

# 3. The static variant beside a program that has names of its own.
if [ "$mode" = static ]; then
  # shellcheck disable=SC2046
  "$cc" -std=c99 -Wall -o "$work/own_names" "$here/static_consumer.c" \
    $(pkg-config --cflags quire) $(pkg-config --static --libs quire) ||
    fail "linking a program with its own g_err and find_entry"
  # Once more with every member of the archive linked in, not only those the
  # program calls.
  "$cc" -std=c99 -Wall -o "$work/own_names_all" "$here/static_consumer.c" -I"$prefix/include" \
    -Wl,--whole-archive "$archive" -Wl,--no-whole-archive -lstdc++ -lm ||
    fail "linking the whole archive into a program with its own g_err and find_entry"
  for prog in own_names own_names_all; do
    rm -f "$work/out.pdf"
    out=$("$work/$prog" "$work/in.pdf" "$work/out.pdf") || fail "the program with its own names failed: $out"
    [ "$out" = "/Linearized key missing in first object dictionary
$work/out.pdf: linearized" ] || fail "the program with its own names printed: $out"
  done
fi

echo "PASS: $mode library installs and links with pkg-config and find_package"
