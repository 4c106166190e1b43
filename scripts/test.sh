#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, headless.
# Usage: scripts/test.sh [extra ctest arguments]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build-test"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
  -DQZ_SANITIZE=ON -DQZ_BUILD_TESTS=ON -DQZ_BUILD_BENCH=ON
cmake --build "$build" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
cd "$build"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Every test runs once. A test that failed gets one second try, since tests that talk to the
# simulated device in real time can miss a deadline on an overloaded machine; a test that fails
# twice fails the run. Every test that needed its second try is listed at the end: each one is a
# fault to find, not a pass.
first=0
ctest --output-on-failure -j "$(nproc)" "$@" 2>&1 | tee "$log" || first=$?
total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -n 1)
if [ "$first" -eq 0 ]; then
  exit 0
fi
if [ ! -s Testing/Temporary/LastTestsFailed.log ]; then
  echo "ctest failed before any test ran (exit $first)" >&2
  exit "$first"
fi
retried=$(cut -d: -f2- Testing/Temporary/LastTestsFailed.log)
echo
echo "Second try of the tests that failed:"
printf '  %s\n' $retried
second=0
ctest --output-on-failure -j "$(nproc)" --rerun-failed "$@" || second=$?
echo
if [ "$second" -eq 0 ]; then
  echo "Tests that passed only on their second try (flaky: find the fault):"
  printf '  %s\n' $retried
  still=0
else
  still=$(grep -c . Testing/Temporary/LastTestsFailed.log || true)
  echo "Tests that failed on both tries:"
  cut -d: -f2- Testing/Temporary/LastTestsFailed.log | sed 's/^/  /'
fi
if [ -n "$total" ]; then
  echo "tests: $((total - still)) passed, $still failed"
fi
exit "$second"
