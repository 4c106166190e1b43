#!/usr/bin/env bash
# Configures and builds what the run command starts: release, without tests and benchmarks.
# Usage: scripts/build-run.sh [build folder, default build/]
# The run command and CI both build through this script, so that CI sees what a user gets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
