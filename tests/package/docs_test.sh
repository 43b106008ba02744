#!/bin/sh
# The documentation says what the code does:
#   - the README's test command is the one .ci/run runs, word for word;
#   - every option of the command's help texts is in the man page and in the
#     command's reference, docs/command.md, so an option added to the command
#     and left out of either fails;
#   - every file the README links to exists;
#   - the license the LICENSE file grants is the one `quire --version` and the
#     man page name.
#
#   docs_test.sh SOURCE_DIR QUIRE
set -eu

src=$1 quire=$2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A command may run over several lines, each but the last ending in "&&";
# joined, each is one line.
join_lines() {
  sed -e ':a' -e '/&&$/{N; s/&&\n */\&\& /; ba' -e '}' "$@"
}

# The indented block after "Build and run the whole test suite", joined.
test_command=$(awk '/^Build and run the whole test suite/ { found = 1; next }
                    found && /^    / { sub(/^    /, ""); print; more = 1; next }
                    more { exit }' "$src/README.md" | join_lines)
[ -n "$test_command" ] || fail "the README has no test command"
join_lines "$src/.ci/run" | grep -qxF -- "$test_command" ||
  fail ".ci/run does not run the README's test command: $test_command"

# The options, as the help texts list them ("  -j, --jobs N", "  --page-tree=SHAPE").
options=$(for cmd in optimize check; do "$quire" "$cmd" --help; done |
  sed -n 's/^  \(-[a-z], \)\{0,1\}\(--[a-z][a-z-]*\).*/\2/p' | sort -u)
[ -n "$options" ] || fail "no options found in the help texts"
man=$(sed 's/\\-/-/g; s/\\f[BIRP]//g' "$src/man/quire.1")
for option in $options; do
  printf '%s\n' "$man" | grep -qF -- "$option" || fail "the man page does not document $option"
  grep -qF -- "$option" "$src/docs/command.md" || fail "docs/command.md does not document $option"
done

# The README's links to files of the repository ("](docs/command.md)").
links=$(grep -o '](\([^)#:]*\))' "$src/README.md" | sed 's/^](//; s/)$//')
[ -n "$links" ] || fail "the README links to no documentation"
for link in $links; do
  [ -e "$src/$link" ] || fail "the README links to $link, which does not exist"
done

head -n 1 "$src/LICENSE" | grep -qx 'MIT License' || fail "LICENSE is not the MIT license"
"$quire" --version | grep -qF 'MIT License' || fail "quire --version does not name the MIT License"
printf '%s\n' "$man" | grep -qF 'MIT License' || fail "the man page does not name the MIT License"

echo "passed: $(echo $options | wc -w) options documented, $(echo $links | wc -w) links followed"
