#!/usr/bin/env bash
# Builds the suite (release) and starts QZ_Config.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
app="$build/app"
if [ -x "$app/qz_config" ]; then
  exec "$app/qz_config" "$@"
fi
echo "QZ_Config's main window is not built yet; the staged program folder is $app:"
ls "$app"
