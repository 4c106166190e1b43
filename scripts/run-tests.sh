#!/usr/bin/env bash
# Runs every test of a build folder with CTest, as the test command does.
# Usage: scripts/run-tests.sh <build folder> [extra ctest arguments]
set -euo pipefail
cd "${1:?build folder}"
shift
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
still=""
if [ "$second" -ne 0 ]; then
  still=$(cut -d: -f2- Testing/Temporary/LastTestsFailed.log)
fi
echo
echo "Tests that passed only on their second try (flaky: find the fault):"
for name in $retried; do
  grep -qxF "$name" <<<"$still" || echo "  $name"
done
if [ -n "$still" ]; then
  echo "Tests that failed on both tries:"
  printf '  %s\n' $still
fi
failed=$(grep -c . <<<"$still" || true)
if [ -n "$total" ]; then
  echo "tests: $((total - failed)) passed, $failed failed"
fi
exit "$second"
