#!/bin/sh
# After a test run (ctest's post-test command): one line saying how many tests
# skipped, then each with its reason, as the test gave it: the message of a
# GoogleTest skip, or the line of a script that says "skipped: ..." or that
# it is skipping something.
#
# ctest shows what its post-test command prints only with -V, so the lines
# go, appended, to ctest's own standard output (the parent's descriptor 1).
#
#   skip_summary.sh BUILD_DIR
# The run's log: ctest writes it as LastTest.log.tmp, and renames it
# LastTest.log only after this command.
log=$1/Testing/Temporary/LastTest.log.tmp
[ -r "$log" ] || log=$1/Testing/Temporary/LastTest.log
[ -r "$log" ] || exit 0
# A terminal or a pipe only: into a regular file, ctest's own later lines
# would overwrite them (its offset does not move with ours).
out=/proc/$PPID/fd/1
{ [ -p "$out" ] || [ -c "$out" ]; } && [ -w "$out" ] || out=/dev/stdout
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); reason = ""; skipped = 0; next }
  after_skip { reason = $0; after_skip = 0; next }
  /: Skipped$/ { skipped = 1; after_skip = 1; next }
  /^\[  SKIPPED \] / && !/listed below/ && !/ tests?, / { skipped = 1; next }
  /^skipped: / { skipped = 1; reason = substr($0, 10); next }
  /skipping/ && reason == "" { skipped = 1; reason = $0; next }
  /^<end of output>$/ {
    if (skipped && name != "") { n++; line[n] = "  " name ": " (reason == "" ? "(no reason given)" : reason) }
    name = ""
  }
  END {
    if (n == 0) exit
    printf "%d test%s skipped:\n", n, n == 1 ? "" : "s"
    for (i = 1; i <= n; i++) print line[i]
  }
' "$log" >> "$out"
exit 0
