#!/bin/sh
# The documentation says what the code does:
#   - the README's test command is the one .ci/run runs, word for word;
#   - every option of the command's help texts is in the man page and in the
#     README, so an option added to the command and left out of either fails.
#
#   docs_test.sh SOURCE_DIR QUIRE
set -eu

src=$1 quire=$2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The indented line after "Build and run the whole test suite".
test_command=$(awk '/^Build and run the whole test suite/ { found = 1; next }
                    found && /^    / { sub(/^    /, ""); print; exit }' "$src/README.md")
[ -n "$test_command" ] || fail "the README has no test command"
grep -qxF -- "$test_command" "$src/.ci/run" || fail ".ci/run does not run the README's test command: $test_command"

# The options, as the help texts list them ("  -j, --jobs N", "  --page-tree=SHAPE").
options=$(for cmd in optimize check; do "$quire" "$cmd" --help; done |
  sed -n 's/^  \(-[a-z], \)\{0,1\}\(--[a-z][a-z-]*\).*/\2/p' | sort -u)
[ -n "$options" ] || fail "no options found in the help texts"
man=$(sed 's/\\-/-/g; s/\\f[BIRP]//g' "$src/man/quire.1")
for option in $options; do
  printf '%s\n' "$man" | grep -qF -- "$option" || fail "the man page does not document $option"
  grep -qF -- "$option" "$src/README.md" || fail "the README does not document $option"
done
echo "passed: $(echo $options | wc -w) options documented"
