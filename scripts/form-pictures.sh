#!/usr/bin/env bash
# Writes a picture of every built form in every language (and every family variant and page)
# into a folder, and lists what the layout check finds in them.
# Usage: scripts/form-pictures.sh [output folder]     (default: build-test/form-pictures)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-test"
out=${1:-"$build/form-pictures"}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
    -DQZ_SANITIZE=ON -DQZ_BUILD_TESTS=ON -DQZ_BUILD_BENCH=ON
fi
cmake --build "$build" --target qz_form_pictures
rm -rf "$out"
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$build/tools/qz_form_pictures" "$out"
