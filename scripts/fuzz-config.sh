#!/usr/bin/env bash
# Fuzzes the reading of configuration files for a given time (libFuzzer, clang, with
# AddressSanitizer and UndefinedBehaviorSanitizer).
# Usage: scripts/fuzz-config.sh <seconds> [extra libFuzzer arguments]
# New inputs land in build-fuzz/corpus-config (the stored corpus stays unchanged); a crash
# is written to build-fuzz/ as crash-<hash>: copy it into qz_config/config/fuzz/corpus to keep it.
set -euo pipefail
if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 <seconds> [libFuzzer arguments]" >&2
  exit 2
fi
seconds=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

# clang and its fuzzing runtime, when missing.
missing=()
for pkg in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" != 0 ]; then sudo=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}"
fi

build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
  -DQZ_SANITIZE=ON -DQZ_FUZZ=ON -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_BENCH=OFF
cmake --build "$build" --target fuzz_config_file -j 4

work="$build/corpus-config"
mkdir -p "$work"
cd "$build"
exec "$build/fuzz/fuzz_config_file" -max_total_time="$seconds" -max_len=100000 \
  "$@" "$work" "$root/qz_config/config/fuzz/corpus"
