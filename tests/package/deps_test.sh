#!/bin/sh
# tools/deps installs only what is missing, and only with the means there are:
# nothing missing needs no root and calls no apt-get; something missing is
# installed as root, or through sudo; with neither it stops with one line that
# names exactly the missing packages. dpkg-query, apt-get, sudo, id and npm
# are stand-ins on a PATH of their own, so the test runs as any user and
# installs nothing.
#
#   deps_test.sh SOURCE_DIR
set -eu

src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A copy of the script in a tree without bench/pdfjs, and a bin folder with
# the tools it uses: the real ones it needs, stand-ins for the rest.
mkdir -p "$work/tree/tools" "$work/bin"
cp "$src/tools/deps" "$work/tree/tools/deps"
for tool in sh dirname grep env cat; do
  ln -s "$(command -v $tool)" "$work/bin/$tool"
done
# dpkg-query: a package is installed unless $MISSING names it.
cat > "$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
for pkg; do :; done
case " $MISSING " in
  *" $pkg "*) exit 1 ;;
esac
echo "install ok installed"
EOF
# apt-get and sudo log their arguments; id answers $UID_OF_RUN.
printf '#!/bin/sh\necho "apt-get $*" >> "$LOG"\n' > "$work/bin/apt-get"
printf '#!/bin/sh\necho "sudo $1" >> "$LOG"\nexec "$@"\n' > "$work/sudo"
printf '#!/bin/sh\necho "$UID_OF_RUN"\n' > "$work/bin/id"
chmod +x "$work/bin/dpkg-query" "$work/bin/apt-get" "$work/sudo" "$work/bin/id"

# run TASK MISSING UID SUDO: the status, standard error in $work/err, the
# calls in $work/log.
run() {
  : > "$work/log"
  rm -f "$work/bin/sudo"
  [ "$4" = sudo ] && ln -s "$work/sudo" "$work/bin/sudo"
  status=0
  PATH="$work/bin" MISSING="$2" UID_OF_RUN="$3" LOG="$work/log" \
    sh "$work/tree/tools/deps" "$1" 2> "$work/err" || status=$?
}

# Nothing missing, no root, no sudo: done, without a word or a call.
run build "" 1000 none
[ "$status" = 0 ] || fail "nothing missing: status $status: $(cat "$work/err")"
[ ! -s "$work/log" ] || fail "nothing missing: it called $(cat "$work/log")"
[ ! -s "$work/err" ] || fail "nothing missing: it said $(cat "$work/err")"

# Missing, no root, no sudo: one line naming exactly the missing packages.
run test "libgtest-dev qpdf" 1000 none
[ "$status" = 1 ] || fail "missing without root: status $status"
[ ! -s "$work/log" ] || fail "missing without root: it called $(cat "$work/log")"
[ "$(wc -l < "$work/err")" = 1 ] || fail "missing without root: not one line: $(cat "$work/err")"
grep -q ': libgtest-dev qpdf$' "$work/err" || fail "missing without root: $(cat "$work/err")"

# Missing, with sudo: sudo installs the missing packages and no others.
run build "cmake" 1000 sudo
[ "$status" = 0 ] || fail "missing with sudo: status $status: $(cat "$work/err")"
grep -qx 'apt-get install -y -qq cmake' "$work/log" || fail "missing with sudo: $(cat "$work/log")"
[ "$(grep -c '^sudo ' "$work/log")" = 2 ] || fail "missing with sudo: not through sudo: $(cat "$work/log")"

# Missing, as root: apt-get itself, the missing packages and no others.
run test "poppler-utils python3-dask" 0 sudo
[ "$status" = 0 ] || fail "missing as root: status $status: $(cat "$work/err")"
grep -qx 'apt-get install -y -qq poppler-utils python3-dask' "$work/log" || fail "missing as root: $(cat "$work/log")"
! grep -q '^sudo ' "$work/log" || fail "missing as root: it used sudo"

# The test set without npm says which test then skips.
grep -q 'pdf.js skips' "$work/err" || fail "without npm: nothing said of the pdf.js test: $(cat "$work/err")"

# No such task: a usage error.
run tests "" 1000 none
[ "$status" = 2 ] || fail "an unknown task: status $status"

echo "passed"
