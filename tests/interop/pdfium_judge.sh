#!/bin/bash
# PDFium's progressive loader, the one of a browser's built-in viewer, judges
# every corpus output in every object-stream mode (auto, always, never): it
# calls the file linearized, reads no byte it was not given, renders page
# one as it renders the input's, and makes the first, a middle and the last
# page available without the whole file (bench/pdfium/avail.mjs --check, at
# 1 KiB chunks), or with it only where PDFium needs it for the peer's
# linearized output of the same input too (qpdf --linearize). All files go
# through one node process per mode.
#
#   tests/interop/pdfium_judge.sh QUIRE CORPUS BENCH_PDFIUM
#
# Skips (exit status 77), saying why, without node 20, the package
# (cd bench/pdfium && npm ci) or the corpus. Encrypted files are not judged
# yet (avail.mjs takes a password with --password, but PDFium refuses the
# corpus's AES-128 input opened so).
set -u
quire=$1 corpus=$2 bench=$3

if ! command -v node >/dev/null 2>&1; then
  echo "node is not installed: skipping the PDFium judge"
  exit 77
fi
if [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 20 ]; then
  echo "node $(node --version) is older than 20: skipping the PDFium judge"
  exit 77
fi
if [ ! -f "$bench/node_modules/@embedpdf/pdfium/dist/pdfium.wasm" ]; then
  echo "@embedpdf/pdfium is not installed: skipping the PDFium judge (cd bench/pdfium && npm ci)"
  exit 77
fi
if [ ! -f "$corpus/manifest.tsv" ]; then
  echo "no corpus at $corpus: skipping the PDFium judge"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
for mode in auto always never; do
  pairs=()
  count=0
  # The manifest's columns: file first, encrypted tenth.
  while IFS=$'\t' read -r file _ _ _ _ _ _ _ _ encrypted _; do
    case "$file" in file|'#'*|'') continue ;; esac
    in="$corpus/$file" out="$scratch/$mode-$file"
    # The signed corpus file is written too: what PDFium makes of it is the point.
    if ! "$quire" optimize --object-streams=$mode --allow-signed "$in" "$out" 2>"$scratch/err"; then
      if [ "$encrypted" = yes ]; then
        echo "$mode $file: not written ($(head -c 200 "$scratch/err" | head -n 1)): not judged"
        continue
      fi
      echo "FAIL $mode $file: quire optimize failed: $(head -c 300 "$scratch/err")"
      failed=1
      continue
    fi
    # Encrypted outputs are not judged yet: PDFium refuses even the
    # AES-128 input that opens with the empty user password (error 4), so
    # the judge must first learn to open them as a browser does.
    if [ "$encrypted" = yes ]; then
      echo "$mode $file: encrypted: not judged"
      continue
    fi
    pairs+=("$in" "$out")
    count=$((count + 1))
  done <"$corpus/manifest.tsv"
  node "$bench/avail.mjs" --check "${pairs[@]}" >"$scratch/verdicts" 2>&1
  code=$?
  ok=$(grep -c '^ok	' "$scratch/verdicts")
  # A page that needs the whole file passes where it does so in the peer's
  # linearized output of the same input too (PDFium then gives up on the
  # document itself, not on how it was written), and nothing else failed.
  while IFS=$'\t' read -r verdict out reasons; do
    [ "$verdict" = FAIL ] || continue
    name=${out#"$scratch/$mode-"}
    if [ -z "$(printf '%s' "$reasons" | tr ';' '\n' | grep -v 'needs the whole file')" ] &&
       command -v qpdf >/dev/null 2>&1; then
      qpdf --linearize "$corpus/$name" "$scratch/peer.pdf" >/dev/null 2>&1
      peer=$(node "$bench/avail.mjs" --check "$corpus/$name" "$scratch/peer.pdf" | cut -f3)
      if [ "$peer" = "$reasons" ]; then
        echo "$mode: $name: $reasons, as in the peer's output of it: passes"
        ok=$((ok + 1))
        continue
      fi
    fi
    echo "$mode: FAIL $name: $reasons"
  done <"$scratch/verdicts"
  grep -v '^ok	\|^FAIL	' "$scratch/verdicts" | sed "s|^|$mode: |"
  echo "$mode: $ok of $count outputs pass"
  if [ "$ok" -ne "$count" ] || { [ $code -ne 0 ] && [ $code -ne 1 ]; }; then failed=1; fi
done
exit $failed
