#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each of them, first over its kept corpus (the seeds and every crash ever found),
# then on new inputs, the targets side by side; prints the executions run per target.
#
#   fuzz/run.sh --short            15 seconds of each, side by side (CI)
#   fuzz/run.sh --long             10 million inputs for each file reader and for the byte
#                                  decoder, 1 million key streams, half a million emulator
#                                  configurations, the targets side by side on all cores but one
#   fuzz/run.sh --seconds N        N seconds per target
#   fuzz/run.sh --runs N           N inputs per target
# Further options: --workers W (parallel processes per target), and target names
# (fuzz_formats fuzz_config fuzz_keys fuzz_decoder fuzz_drive_map) to run only those.
# A crash, leak, hang or sanitizer report stops the run with exit code 1; the input is left in
# build-fuzz/artifacts/ (add it to fuzz/corpus/<target>/ once the fault is fixed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
mode=short seconds="" runs="" workers="" targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --short) mode=short ;;
    --long) mode=long ;;
    --seconds) mode=seconds seconds="$2"; shift ;;
    --runs) mode=runs runs="$2"; shift ;;
    --workers) workers="$2"; shift ;;
    fuzz_formats|fuzz_config|fuzz_keys|fuzz_decoder|fuzz_drive_map) targets+=("$1") ;;
    *) echo "usage: $0 [--short|--long|--seconds N|--runs N] [--workers W] [target...]" >&2; exit 2 ;;
  esac
  shift
done
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_formats fuzz_config fuzz_keys fuzz_decoder fuzz_drive_map)
. "$root/scripts/need.sh"
need_packages "${needs_build[@]}" "${needs_fuzz[@]}"
cores=$(nproc 2>/dev/null || echo 2)

echo "== building the fuzz targets (clang, libFuzzer, ASan, UBSan)"
(cd "$root" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j"$cores" --target "${targets[@]}" >/dev/null)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Total inputs for a long run.
long_runs() {
  case $1 in
    fuzz_keys) echo 1000000 ;;
    fuzz_drive_map) echo 500000 ;; # each input is six runs of --drives and --check
    *) echo 10000000 ;;
  esac
}

mkdir -p "$build/artifacts"
# The targets side by side; a long run shares the cores but one among them.
long_cores=$(( cores > 2 ? cores - 1 : 1 ))
declare -A pids started
index=0
for t in "${targets[@]}"; do
  long_workers=$(( long_cores / ${#targets[@]} + (index < long_cores % ${#targets[@]} ? 1 : 0) ))
  [ "$long_workers" -gt 0 ] || long_workers=1
  index=$((index + 1))
  # New inputs gather in the build tree; a short run starts afresh from the kept corpus alone,
  # so that it takes the same time however long the earlier runs were.
  work="$build/corpus/$t"
  [ "$mode" = short ] && { work="$build/corpus-short/$t"; rm -rf "$work"; }
  logs="$build/logs/$t"
  mkdir -p "$work" "$logs"
  rm -f "$logs"/*.log
  w=${workers:-1}
  limit=()
  case $mode in
    short) limit=(-max_total_time=15) ;;
    seconds) limit=(-max_total_time="$seconds") ;;
    runs) limit=(-runs=$(( (runs + w - 1) / w ))) ;;
    long) w=${workers:-$long_workers}
          limit=(-runs=$(( ($(long_runs "$t") + w - 1) / w ))) ;;
  esac
  opts=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$build/artifacts/$t-")
  case $t in
    fuzz_keys) opts+=(-max_len=600) ;;
    fuzz_formats) opts+=(-dict="$root/fuzz/dict/formats.dict") ;;
    fuzz_config) opts+=(-dict="$build/fuzz/config.dict") ;; # made from the key table
    fuzz_decoder) opts+=(-dict="$root/fuzz/dict/decoder.dict" -max_len=2048) ;;
    fuzz_drive_map) opts+=(-dict="$root/fuzz/dict/drive_map.dict" -max_len=4096) ;;
  esac
  started[$t]=$(date +%s)
  pids[$t]=""
  for i in $(seq 1 "$w"); do
    (cd "$logs" && exec "$build/fuzz/$t" "${opts[@]}" "${limit[@]}" -seed="$i" \
        "$work" "$root/fuzz/corpus/$t" >"$logs/$i.log" 2>&1) &
    pids[$t]+=" $!"
  done
done

status=0
printf '\n%-14s %12s %9s %12s  %s\n' target executions seconds "per second" result
for t in "${targets[@]}"; do
  logs="$build/logs/$t"
  result=ok
  for p in ${pids[$t]}; do wait "$p" || result=FAILED; done
  secs=$(( $(date +%s) - ${started[$t]} )); [ "$secs" -gt 0 ] || secs=1
  execs=$(cat "$logs"/*.log | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s+=$1} END {print s+0}')
  printf '%-14s %12d %9d %12d  %s\n' "$t" "$execs" "$secs" $(( execs / secs )) "$result"
  if [ "$result" != ok ]; then
    status=1
    for f in "$logs"/*.log; do
      grep -q -E 'ERROR|broken rule|deadly signal|timeout|leak' "$f" && { echo "--- $f"; tail -40 "$f"; }
    done
  fi
done
echo
[ $status -eq 0 ] && echo "no crash, leak, hang or sanitizer report" || echo "FAILED: see the logs above; inputs in $build/artifacts/"
exit $status
