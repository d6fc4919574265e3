#!/usr/bin/env bash
# Builds ZORV Configure with warnings as errors and runs every test: the build, the Release
# build of the program (warnings are errors there too), the unit and end-to-end tests (tmux),
# the drive map against DOSBox itself, the install, the Debian package and the source
# tarball, the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer, short runs
# of the kill script and of the race script, a short run of each fuzz target, and the
# program in real terminals (xterm.js, xterm, and the terminals whose TERM or locale claims
# what they cannot do, each screen cell by cell against xterm's). Each build tree is a preset
# of CMakePresets.json.
# Once the test build is there, the steps run side by side where nothing they need is
# shared: the tests of the built program in four lanes, and the other builds in two (at a
# lower priority than the tests beside them), each followed by its tests.
# Each step reports its checks passed, failed and skipped (with why); the long output of each
# goes to its log in build-test/logs/, and what failed is shown. The last line is the summary.
set -uo pipefail
cd "$(dirname "$0")"
. scripts/need.sh
# Everything any step needs, checked before any work.
first_run="on fresh Debian machines a first ./test.sh took 3.5 minutes on 15 cores and nearly"
first_run+=" 10 on 2, these packages 2 to 3 of them"
NEED_NOTE=$first_run \
  need_packages "${needs_build[@]}" "${needs_tests[@]}" "${needs_package[@]}" "${needs_fuzz[@]}" \
  $(tests/terminals/run.sh --packages)
jobs=$(jobs_for_build)
logs=build-test/logs
mkdir -p "$logs"
rm -f "$logs"/*.report "$logs"/*.counts "$logs"/*.skips "$logs"/*.done "$logs"/*.built
# The builds beside the tests run at a lower priority: the tests wait on screens and clocks.
later="nice -n 10"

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
  if cmake --preset test >"$logs/build.log" 2>&1 &&
     cmake --build --preset test -j"$jobs" >>"$logs/build.log" 2>&1; then
    passes
  else
    fails; shown_log "$logs/build.log"
  fi
}

step_release() {
  # The configuration users build (README, Install), the program alone; also what the
  # package step packages.
  if cmake --preset release >"$logs/release.log" 2>&1 &&
     $later cmake --build --preset release -j"$jobs" >>"$logs/release.log" 2>&1; then
    passes
  else
    fails; shown_log "$logs/release.log"
  fi
}

step_ctest() {
  rm -f build-test/junit.xml
  ctest --preset test -j"$jobs" --output-junit "$PWD/build-test/junit.xml" >"$logs/ctest.log" 2>&1
  if [ -f build-test/junit.xml ]; then
    junit_results build-test/junit.xml
  else
    fails; shown_log "$logs/ctest.log"
  fi
  [ "$step_failed" -eq 0 ] || echo "    (the whole log: $logs/ctest.log)"
}

step_dosbox() {
  # Each row of the table through DOSBox itself and through the program: one check a row.
  python3 -B tests/dosbox/oracle.py build-test/zorvcfg --jobs "$jobs" >"$logs/dosbox.log" 2>&1
  local code=$? line
  while IFS= read -r line; do
    case $line in
      *" agrees") passes ;;
      *) fails; echo "    $line" ;;
    esac
  done < <(grep -E ' (agrees|DIFFERS)$' "$logs/dosbox.log")
  sed -n 's/^dosbox: /    /p' "$logs/dosbox.log"
  if [ "$code" -ne 0 ] && [ "$step_failed" -eq 0 ]; then fails; shown_log "$logs/dosbox.log"; fi
  [ "$step_failed" -eq 0 ] || echo "    (the whole log: $logs/dosbox.log)"
}

step_package() {
  $later bash tests/package/package_test.sh build-release . >"$logs/package.log" 2>&1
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

step_asan_build() {
  if ! { cmake --preset asan >"$logs/asan.log" 2>&1 &&
         $later cmake --build --preset asan -j"$jobs" >>"$logs/asan.log" 2>&1; }; then
    fails; shown_log "$logs/asan.log"
  fi
}

step_asan_run() {
  # One process for each test, side by side: a sanitizer report ends only the test it is in.
  rm -f build-asan/junit.xml
  ctest --preset asan -j"$jobs" --output-junit "$PWD/build-asan/junit.xml" >>"$logs/asan.log" 2>&1
  if [ -f build-asan/junit.xml ]; then
    junit_results build-asan/junit.xml
  else
    fails; shown_log "$logs/asan.log" 40
  fi
  [ "$step_failed" -eq 0 ] || echo "    (the whole log: $logs/asan.log)"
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

step_races() {
  # Each kind of change by timing (every call of the save widened by 50 us) and before each
  # call of a save in turn; then before each call of a save in place (ZORV.CFG with a second
  # name: kind+link).
  ./fuzz/race_saves.sh --runs 60 --widen-us 50 >"$logs/races.log" 2>&1 &&
    ./fuzz/race_saves.sh --runs 0 --hard-link >>"$logs/races.log" 2>&1
  local code=$? line
  while IFS= read -r line; do
    case $line in
      *": skipped "*) skipped "the race ${line%%:*}: ${line#*skipped }" ;;
      *"versions lost 0, left only in ZORV.BAK 0, edits lost 0, identity changed 0, kept versions not named 0, refusals that wrote 0, names of the save's left 0;"*) passes
        echo "    $(sed -E 's/^([a-z+]+): ([0-9]+) runs \((before|delays).*$/\1, \3: \2 runs; versions, edits and identities lost 0/; s/, before:/ by call:/; s/, delays:/ by timing:/' <<<"$line")" ;;
      *) fails; echo "    $line" ;;
    esac
  done < <(grep -E '^[a-z+]+: ' "$logs/races.log")
  if [ "$code" -ne 0 ] && [ "$step_failed" -eq 0 ]; then fails; shown_log "$logs/races.log"; fi
}

step_fuzz_build() {
  if ! { cmake --preset fuzz >"$logs/fuzz.log" 2>&1 &&
         $later cmake --build --preset fuzz -j"$jobs" >>"$logs/fuzz.log" 2>&1; }; then
    fails; shown_log "$logs/fuzz.log"
  fi
}

step_fuzz_run() {
  # The five targets side by side, each for its fixed time.
  ./fuzz/run.sh --short >>"$logs/fuzz.log" 2>&1
  local code=$? line
  while IFS= read -r line; do
    case $line in
      *" ok") passes ;;
      *) fails ;;
    esac
    echo "    $line"
  done < <(grep -E '^fuzz_[a-z_]+ ' "$logs/fuzz.log")
  if [ "$code" -ne 0 ] && [ "$step_failed" -eq 0 ]; then fails; shown_log "$logs/fuzz.log"; fi
  [ "$step_failed" -eq 0 ] || echo "    (the whole log: $logs/fuzz.log)"
}

step_terminals() {
  local out=build-test/terminals counts name check p f why line
  tests/terminals/run.sh --program build-test/zorvcfg --out "$out" >"$logs/terminals.log" 2>&1
  counts=$(sed -n 's/^terminals: \([0-9]*\) passed, \([0-9]*\) failed$/\1 \2/p' "$logs/terminals.log")
  if [ -z "$counts" ]; then
    fails; shown_log "$logs/terminals.log"; return
  fi
  read -r p f <<<"$counts"
  passes "$p"; fails "$f"
  # A terminal that could not be set up (xterm.js, where npm cannot reach its registry) is
  # skipped, with why.
  while IFS= read -r line; do
    skipped "${line#skipped: }"
  done < <(grep '^skipped: ' "$logs/terminals.log")
  # A check a terminal cannot show (n-a in the table) is skipped.
  while read -r name check; do
    case $check in
      ctrl-enter) why="the terminal sends Enter for Ctrl+Enter" ;;
      kp-enter) why="the terminal's keypad Enter sends LF" ;;
      restore-*) why="the terminal reports none of its modes" ;;
      notice) why="the terminal's own background is black" ;;
      paste-*) why="the terminal types pastes as keys (it does not bracket them)" ;;
      cells-*) why="xterm.js, the reference of the screens, did not run" ;;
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
  # Where npm cannot reach its registry, xterm.js is skipped with why, never passed.
  bash tests/terminals/unreachable_npm.sh build-test/zorvcfg >"$logs/unreachable_npm.log" 2>&1
  counts=$(sed -n 's/^unreachable_npm: \([0-9]*\) passed, \([0-9]*\) failed$/\1 \2/p' "$logs/unreachable_npm.log")
  if [ -z "$counts" ]; then
    fails; shown_log "$logs/unreachable_npm.log"; return
  fi
  read -r p f <<<"$counts"
  passes "$p"; fails "$f"
  if [ "$f" -gt 0 ]; then
    grep '^FAIL: ' "$logs/unreachable_npm.log" | sed 's/^/    /'
    echo "    (the whole log: $logs/unreachable_npm.log)"
  fi
}

# ---- Running the steps. A step is one phase or more (a build, then its run); each phase
# adds its lines to the step's report and its counts and time to the step's, in files, so
# that phases may run in lanes of their own.
# run_phase STEP FUNCTION: true when no check of the phase failed.
run_phase() {
  local step=$1 start=$SECONDS
  step_passed=0 step_failed=0 step_skipped=0 step_label=$1 skips=()
  "$2" >>"$logs/$step.report" 2>&1
  echo "$step_passed $step_failed $step_skipped $((SECONDS - start))" >>"$logs/$step.counts"
  [ ${#skips[@]} -eq 0 ] || printf '%s\n' "${skips[@]}" >>"$logs/$step.skips"
  [ "$step_failed" -eq 0 ]
}
step_done() { : >"$logs/$1.done"; }
# not_run STEP WHY: a step that cannot run, since what it needs failed: one failed check.
not_run() {
  echo "    not run: $2" >>"$logs/$1.report"
  echo "0 1 0 0" >>"$logs/$1.counts"
}

titles=(
  "build|build (warnings are errors)"
  "release|Release build of the program (warnings are errors)"
  "ctest|unit and end-to-end tests"
  "dosbox|the drive map against DOSBox 0.74-3 itself, a table of configurations"
  "package|install, Debian package (lintian) and source tarball"
  "asan|unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  "kills|crash consistency of the save, a short run of the kill script"
  "races|the save racing another program, a short run of the race script"
  "fuzz|fuzz targets, a short run of each under the sanitizers"
  "terminals|real terminals: xterm.js, xterm, the ones that lie (Xvfb, real keys)"
)
# show_step STEP TITLE: waits until the step is done, then prints its report and counts.
show_step() {
  while [ ! -e "$logs/$1.done" ]; do
    # A lane that ended without marking its step done (a fault of this script) fails the step.
    if [ -z "$(jobs -pr)" ] && [ ! -e "$logs/$1.done" ]; then
      not_run "$1" "its lane ended before it"; step_done "$1"
    fi
    sleep 0.2
  done
  local p=0 f=0 s=0 t=0 cp cf cs ct
  while read -r cp cf cs ct; do
    p=$((p + cp)) f=$((f + cf)) s=$((s + cs)) t=$((t + ct))
  done <"$logs/$1.counts"
  # A step that reported no check at all checked nothing: that is a failure, not a pass.
  if [ $((p + f + s)) -eq 0 ]; then
    f=1
    echo "    no check of this step reported a result" >>"$logs/$1.report"
  fi
  echo "== $2"
  cat "$logs/$1.report"
  echo "   $p passed, $f failed, $s skipped ($t s)"
  results+=("$2|$p|$f|$s|$t")
  if [ -s "$logs/$1.skips" ]; then mapfile -t -O "${#skips[@]}" skips <"$logs/$1.skips"; fi
}

# The other builds in two lanes, each build on every core and each followed by its tests as
# soon as it is there: the Release build (the package), then the fuzz build; beside them the
# sanitizer build, the longest, from the start. The fuzz targets run for a fixed time whatever
# share of the processor they get, so they wait until the sanitizer build, the last, is done.
release_lane() {
  if run_phase release step_release; then
    (run_phase package step_package; step_done package) &
  else
    not_run package "the Release build failed"; step_done package
  fi
  step_done release
  if run_phase fuzz step_fuzz_build; then
    while [ ! -e "$logs/asan.built" ] && kill -0 "$asan_lane_pid" 2>/dev/null; do sleep 0.2; done
    run_phase fuzz step_fuzz_run
  fi
  step_done fuzz
  wait
}
asan_lane() {
  run_phase asan step_asan_build
  local built=$?
  : >"$logs/asan.built"
  [ "$built" -ne 0 ] || run_phase asan step_asan_run
  step_done asan
}

started=$SECONDS
run_phase build step_build
built=$?
step_done build
skips=()
show_step build "${titles[0]#*|}"
if [ "$built" -ne 0 ]; then
  echo "summary: 0 passed, 1 failed: the build failed, no test was run"
  exit 1
fi
(run_phase ctest step_ctest; step_done ctest) &
(run_phase dosbox step_dosbox; step_done dosbox) &
(run_phase kills step_kills; step_done kills; run_phase races step_races; step_done races) &
(run_phase terminals step_terminals; step_done terminals) &
asan_lane &
asan_lane_pid=$!
release_lane &
for entry in "${titles[@]:1}"; do show_step "${entry%%|*}" "${entry#*|}"; done
wait

# ---- The summary: each step, the skipped checks with why, the totals.
passed=0 failed=0 skipped=0
echo
printf '%-72s %6s %6s %7s %6s\n' step passed failed skipped time
for r in "${results[@]}"; do
  IFS='|' read -r title p f s t <<<"$r"
  printf '%-72s %6d %6d %7d %5ds\n' "$title" "$p" "$f" "$s" "$t"
  passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
done
printf '%-72s %6s %6s %7s %5ds\n' "all, side by side" "" "" "" $((SECONDS - started))
if [ ${#skips[@]} -gt 0 ]; then
  echo "skipped:"
  printf '  %s\n' "${skips[@]}"
fi
echo "summary: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
