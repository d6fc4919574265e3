#!/usr/bin/env bash
# Builds ZORV Configure with warnings as errors and runs every test: the unit tests, the
# end-to-end tests in tmux, the install and the Debian package, the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the program in two real terminals
# (xterm.js and xterm).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/need.sh
need_packages cmake g++ ninja-build libncurses-dev libgtest-dev tmux clang libclang-rt-dev \
  dpkg-dev man-db file python3 patch
jobs=$(jobs_for_build)

echo "== build (warnings are errors)"
cmake -S . -B build-test -G Ninja -DZORV_WERROR=ON >/dev/null
cmake --build build-test -j"$jobs"
echo "== unit and end-to-end tests"
(cd build-test && ctest --output-on-failure -j"$jobs") | tee build-test/ctest.log
total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' build-test/ctest.log)
failed=$(sed -n 's/.*, \([0-9]*\) tests failed out of.*/\1/p' build-test/ctest.log)

echo "== install and Debian package (cmake --install, cpack -G DEB, unpacked and run)"
bash tests/package/package_test.sh build-test . 2>&1 | grep -v '^CPackDeb: - Generating'

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DZORV_WERROR=ON -DZORV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$jobs" --target unit_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build-asan/unit_tests --gtest_brief=1

echo "== crash consistency of the save, a short run of the kill script"
./fuzz/kill_saves.sh --kills 30 --in-place-kills 10

echo "== fuzz targets, a short run of each under the sanitizers"
if command -v clang++ >/dev/null; then
  ./fuzz/run.sh --short
else
  echo "skipped: the fuzz targets need clang++"
fi

echo "== real terminals: xterm.js (headless) and xterm (Xvfb, real key events)"
terminals_log=build-test/terminals.log
tests/terminals/run.sh --program build-test/zorvcfg --out build-test/terminals xtermjs xterm \
  2>&1 | tee "$terminals_log" || true
terminal_counts=$(sed -n 's/^terminals: \([0-9]*\) passed, \([0-9]*\) failed$/\1 \2/p' "$terminals_log")
if [ -z "$terminal_counts" ]; then
  echo "failed: the real-terminal checks could not run here (see $terminals_log)"
  terminal_counts="0 1"
fi
read -r terminals_passed terminals_failed <<<"$terminal_counts"
passed=$((total - failed + terminals_passed))
failed=$((failed + terminals_failed))

echo "summary: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
