#!/bin/bash
# Run the fuzz targets, one after the other, for a given time each.
#
#   fuzz/run.sh [-t SECONDS] [-b BUILD_DIR] [TARGET...]
#
# -t  seconds per target (default 60)
# -b  build folder (default build-fuzz); configured with clang and built when
#     needed
# Without targets, all of them run. Seeds come from fuzz/make_corpus.py and
# the inputs of fuzz/regressions/; what a target finds new is kept in
# BUILD_DIR/corpus/<target> for the next run, and a crash, leak, hang or
# excess of memory leaves its input in BUILD_DIR/artifacts/<target>/. Every run
# adds a line (date, target, seconds, executions, CPU seconds, peak memory in
# MB, slowest input in seconds, result) to BUILD_DIR/fuzz-runs.tsv. The exit
# status is 1 when any target failed.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=60
build=build-fuzz
while getopts "t:b:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: fuzz/run.sh [-t SECONDS] [-b BUILD_DIR] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
all=(fuzz_check fuzz_check_full fuzz_optimize fuzz_inflate_decompress fuzz_qv_inflate fuzz_png_unfilter fuzz_deflate_roundtrip)
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")

# Build.
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DQUIRE_FUZZ=ON -DQUIRE_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
fi
cmake --build "$build" --target fuzz_all -j2 >/dev/null || { echo "fuzz build failed" >&2; exit 1; }

# Seeds.
if [ ! -d "$build/seeds" ]; then
  python3 fuzz/make_corpus.py "$build/seeds" >/dev/null || exit 1
fi

# Per-target options: input size, and the PDF words for the document targets.
options() {
  case $1 in
    fuzz_check) echo "-max_len=4096 -dict=fuzz/pdf.dict -use_value_profile=1" ;;
    fuzz_optimize) echo "-max_len=200000 -dict=fuzz/pdf.dict" ;;
    fuzz_check_full) echo "-max_len=65536 -dict=fuzz/pdf.dict" ;;
    fuzz_inflate_decompress | fuzz_qv_inflate) echo "-max_len=65536" ;;
    fuzz_png_unfilter) echo "-max_len=8192" ;;
    fuzz_deflate_roundtrip) echo "-max_len=24000" ;;
  esac
}

failed=0
for t in "${targets[@]}"; do
  bin="$build/fuzz/$t"
  [ -x "$bin" ] || { echo "no such target: $t" >&2; failed=1; continue; }
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t" "$build/seeds/$t"
  log="$build/artifacts/$t/last.log"
  start=$(date +%s)
  TIMEFORMAT='%U %S'
  { time nice -n 19 "$bin" $(options "$t") -max_total_time="$seconds" -timeout=30 \
      -rss_limit_mb=2560 -malloc_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$t/" \
      "$build/corpus/$t" "$build/seeds/$t" fuzz/regressions/$t >"$log" 2>&1; } 2>"$log.time"
  status=$?
  read -r cu cs < "$log.time"
  cpu=$(awk -v u="$cu" -v s="$cs" 'BEGIN { printf "%.1f", u + s }')
  execs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log" | tail -1)
  peak=$(awk '/stat::peak_rss_mb/ {print $2}' "$log" | tail -1)
  slowest=$(awk '/stat::slowest_unit_time_sec/ {print $2}' "$log" | tail -1)
  result=ok
  if [ $status -ne 0 ]; then
    result=failed
    failed=1
    echo "== $t failed (status $status); input(s) in $build/artifacts/$t/:" >&2
    grep -E "^(==[0-9]+==ERROR|SUMMARY|.*property does not hold|.*runtime error)" "$log" | head -5 >&2
    ls "$build/artifacts/$t" | grep -Ev '^last\.log' >&2
  fi
  printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n" "$(date -u +%FT%TZ)" "$t" "$(( $(date +%s) - start ))" \
    "${execs:-0}" "$cpu" "${peak:-?}" "${slowest:-?}" "$result" | tee -a "$build/fuzz-runs.tsv"
done
exit $failed
