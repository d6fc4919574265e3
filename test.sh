#!/usr/bin/env bash
# Builds ZORV Configure with warnings as errors and runs every test, one step after another:
# the build, the Release build of the program (warnings are errors there too), the unit and
# end-to-end tests (tmux), the install, the Debian package and the source tarball, the unit
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, a short run of the kill script,
# a short run of each fuzz target, and the program in two real terminals (xterm.js, xterm).
# Each step reports its checks passed, failed and skipped (with why); the long output of each
# goes to its log in build-test/logs/, and what failed is shown. The last line is the summary.
set -uo pipefail
cd "$(dirname "$0")"
. scripts/need.sh
# Everything any step needs, checked before any work.
NEED_NOTE="a first ./test.sh takes about 4 minutes in all, 7 on 2 cores" \
  need_packages "${needs_build[@]}" "${needs_tests[@]}" "${needs_package[@]}" "${needs_fuzz[@]}" \
  $(tests/terminals/run.sh --packages xtermjs xterm)
jobs=$(jobs_for_build)
logs=build-test/logs
mkdir -p "$logs"

# ---- Each step: a function that sets step_passed, step_failed and step_skipped (and adds to
# skips the skipped checks with why), printing only what a person needs to see.
step_passed=0 step_failed=0 step_skipped=0 step_label=""
results=() skips=()
passes() { step_passed=$((step_passed + ${1:-1})); }
fails() { step_failed=$((step_failed + ${1:-1})); }
skipped() { step_skipped=$((step_skipped + 1)); skips+=("[$step_label] $1"); }
# shown_log LOG: the end of a step's log, after a failure.
shown_log() { tail -${2:-30} "$1" | sed 's/^/    /'; echo "    (the whole log: $1)"; }
# junit_results FILE: the counts and the skipped and failed tests of a JUnit XML file.
junit_results() {
  local counts line p f s
  counts=$(python3 scripts/test_results.py "$1") || { fails; return; }
  read -r p f s <<<"$(head -1 <<<"$counts")"
  passes "$p"; fails "$f"
  while IFS= read -r line; do
    case $line in
      "skipped: "*) skipped "${line#skipped: }" ;;
      *) echo "$line" ;;
    esac
  done < <(tail -n +2 <<<"$counts")
}

step_build() {
  if cmake -S . -B build-test -G Ninja -DZORV_WERROR=ON >"$logs/build.log" 2>&1 &&
     cmake --build build-test -j"$jobs" >>"$logs/build.log" 2>&1; then
    passes
  else
    fails; shown_log "$logs/build.log"
  fi
}

step_release() {
  # The configuration users build (README, Install), the program alone; also what the
  # package step packages.
  if cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORV_TESTS=OFF \
       -DZORV_WERROR=ON >"$logs/release.log" 2>&1 &&
     cmake --build build-release -j"$jobs" >>"$logs/release.log" 2>&1; then
    passes
  else
    fails; shown_log "$logs/release.log"
  fi
}

step_ctest() {
  rm -f build-test/junit.xml
  (cd build-test && ctest -j"$jobs" --output-on-failure --output-junit junit.xml) \
    >"$logs/ctest.log" 2>&1
  if [ -f build-test/junit.xml ]; then
    junit_results build-test/junit.xml
  else
    fails; shown_log "$logs/ctest.log"
  fi
  [ "$step_failed" -eq 0 ] || echo "    (the whole log: $logs/ctest.log)"
}

step_package() {
  bash tests/package/package_test.sh build-release . >"$logs/package.log" 2>&1
  local counts p f
  counts=$(sed -n 's/^package_test: \([0-9]*\) passed, \([0-9]*\) failed$/\1 \2/p' "$logs/package.log")
  if [ -z "$counts" ]; then
    fails; shown_log "$logs/package.log"; return
  fi
  read -r p f <<<"$counts"
  passes "$p"; fails "$f"
  grep -A20 '^lintian: ' "$logs/package.log" | grep -E '^(lintian: |  +[A-Z]: )' | sed 's/^/    /'
  grep '^FAIL: ' "$logs/package.log" | sed 's/^/    /'
  [ "$f" -eq 0 ] || echo "    (the whole log: $logs/package.log)"
}

step_asan() {
  if ! { cmake -S . -B build-asan -G Ninja -DZORV_WERROR=ON -DZORV_SANITIZE=ON \
           -DCMAKE_BUILD_TYPE=Debug >"$logs/asan.log" 2>&1 &&
         cmake --build build-asan -j"$jobs" --target unit_tests >>"$logs/asan.log" 2>&1; }; then
    fails; shown_log "$logs/asan.log"; return
  fi
  rm -f build-asan/unit_tests.xml
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    build-asan/unit_tests --gtest_brief=1 --gtest_output=xml:build-asan/unit_tests.xml \
    >>"$logs/asan.log" 2>&1
  local code=$?
  if [ -f build-asan/unit_tests.xml ]; then
    junit_results build-asan/unit_tests.xml
    # A sanitizer report ends the run before GoogleTest writes a failure.
    if [ "$code" -ne 0 ] && [ "$step_failed" -eq 0 ]; then fails; shown_log "$logs/asan.log"; fi
  else
    fails; shown_log "$logs/asan.log" 40
  fi
}

step_kills() {
  ./fuzz/kill_saves.sh --kills 30 --in-place-kills 10 >"$logs/kills.log" 2>&1
  local code=$? line mode
  while IFS= read -r line; do
    mode=${line%%:*}
    case $line in
      *": skipped "*) skipped "the save $mode: ${line#*skipped }" ;;
      *"partial targets 0;"*"bad backups 0;"*"did not remove 0") passes
        echo "    $line" | sed -E 's/ saves completed in all; partial targets ([0-9]+);.*bad backups ([0-9]+);.*did not remove ([0-9]+)$/ saves; partial targets \1, bad backups \2, names left \3/' ;;
      *) fails; echo "    $line" ;;
    esac
  done < <(grep -E '^(replace|inplace): ' "$logs/kills.log")
  if [ "$code" -ne 0 ] && [ "$step_failed" -eq 0 ]; then fails; shown_log "$logs/kills.log"; fi
}

step_fuzz() {
  ./fuzz/run.sh --short >"$logs/fuzz.log" 2>&1
  local code=$? line
  while IFS= read -r line; do
    case $line in
      *" ok") passes ;;
      *) fails ;;
    esac
    echo "    $line"
  done < <(grep -E '^fuzz_[a-z]+ ' "$logs/fuzz.log")
  if [ "$code" -ne 0 ] && [ "$step_failed" -eq 0 ]; then fails; shown_log "$logs/fuzz.log"; fi
  [ "$step_failed" -eq 0 ] || echo "    (the whole log: $logs/fuzz.log)"
}

step_terminals() {
  local out=build-test/terminals counts name check p f why
  tests/terminals/run.sh --program build-test/zorvcfg --out "$out" xtermjs xterm \
    >"$logs/terminals.log" 2>&1
  counts=$(sed -n 's/^terminals: \([0-9]*\) passed, \([0-9]*\) failed$/\1 \2/p' "$logs/terminals.log")
  if [ -z "$counts" ]; then
    fails; shown_log "$logs/terminals.log"; return
  fi
  read -r p f <<<"$counts"
  passes "$p"; fails "$f"
  # A check a terminal cannot show (n-a in the table) is skipped.
  while read -r name check; do
    case $check in
      ctrl-enter) why="the terminal sends Enter for Ctrl+Enter" ;;
      kp-enter) why="the terminal's keypad Enter sends LF" ;;
      restore-*) why="the terminal reports none of its modes" ;;
      notice) why="the terminal's own background is black" ;;
      paste-menu) why="pastes do not reach the program in this terminal" ;;
      *) why="the terminal cannot show it" ;;
    esac
    skipped "$name, check $check: n-a: $why"
  done < <(awk -F' *\\| *' 'NR == 1 { for (i = 4; i < NF; i++) h[i] = $i; next }
                           NR > 2 { for (i = 4; i < NF; i++) if ($i == "n-a") print $2, h[i] }' \
             "$out/table.md")
  if [ "$f" -gt 0 ]; then
    sed -n '/^--- /,/^terminals: /p' "$logs/terminals.log" | sed '$d; s/^/    /'
    echo "    (the whole log: $logs/terminals.log; the table: $out/table.md)"
  fi
}

# run_step FUNCTION TITLE: one step, its counts and its time.
run_step() {
  local start=$SECONDS
  echo "== $2"
  step_passed=0 step_failed=0 step_skipped=0 step_label=${1#step_}
  "$1"
  local seconds=$((SECONDS - start))
  echo "   $step_passed passed, $step_failed failed, $step_skipped skipped ($seconds s)"
  results+=("$2|$step_passed|$step_failed|$step_skipped|$seconds")
}

run_step step_build "build (warnings are errors)"
if [ "$step_failed" -ne 0 ]; then
  echo "summary: 0 passed, 1 failed: the build failed, no test was run"
  exit 1
fi
run_step step_release "Release build of the program (warnings are errors)"
run_step step_ctest "unit and end-to-end tests"
run_step step_package "install, Debian package (lintian) and source tarball"
run_step step_asan "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
run_step step_kills "crash consistency of the save, a short run of the kill script"
run_step step_fuzz "fuzz targets, a short run of each under the sanitizers"
run_step step_terminals "real terminals: xterm.js (headless) and xterm (Xvfb, real key events)"

# ---- The summary: each step, the skipped checks with why, the totals.
passed=0 failed=0 skipped=0
echo
printf '%-72s %6s %6s %7s %6s\n' step passed failed skipped time
for r in "${results[@]}"; do
  IFS='|' read -r title p f s t <<<"$r"
  printf '%-72s %6d %6d %7d %5ds\n' "$title" "$p" "$f" "$s" "$t"
  passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
done
if [ ${#skips[@]} -gt 0 ]; then
  echo "skipped:"
  printf '  %s\n' "${skips[@]}"
fi
echo "summary: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
