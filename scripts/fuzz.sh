#!/usr/bin/env bash
# Fuzzes one parser of outside input for a given time (libFuzzer, clang, with AddressSanitizer
# and UndefinedBehaviorSanitizer).
# Usage: scripts/fuzz.sh <target> <seconds> [extra libFuzzer arguments]
#   config    configuration files of QZ_Config
#   hex       Intel HEX files as the download library reads them
#   loader    the loader's command line, configuration script and KONFIG.CFG
#   clone     clone files of QZ_Config (their header, and programmed into a simulated device)
#   answers   the device's answers as QZ_Config reads them (status, identity, upload, error
#             buffer, parameters and blocks, scanner sets)
#   scanner   SCANNER.LST and scanner set files
#   texts     language text files and Konfig.Cfg
#   logic     the logic container of the firmware update
#   profinet  the PROFINET module image
#   mainloop  the main loop's link through runs of user presses, device faults, gaps and other
#             devices, its rules checked after every tick
# New inputs land in build-fuzz/corpus-<target> (the stored corpus stays unchanged); a crash is
# written to build-fuzz/ as crash-<hash>: copy it into the target's corpus folder to keep it.
# The test build replays every stored corpus (tests *_fuzz_corpus_replay).
set -euo pipefail
usage() {
  echo "usage: $0 <config|hex|loader|clone|answers|scanner|texts|logic|profinet|mainloop> <seconds> [libFuzzer arguments]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
target=$1
seconds=$2
shift 2
[[ "$seconds" =~ ^[0-9]+$ ]] || usage
root=$(cd "$(dirname "$0")/.." && pwd)
case "$target" in
  config)   corpus="$root/qz_config/config/fuzz/corpus";           max_len=100000 ;;
  hex)      corpus="$root/fwloader/lib/fuzz/corpus";               max_len=4096 ;;
  loader)   corpus="$root/fwloader/console/fuzz/corpus";           max_len=4096 ;;
  clone)    corpus="$root/qz_config/clone/fuzz/corpus";            max_len=16384 ;;
  answers)  corpus="$root/qz_config/link/fuzz/corpus";             max_len=65536 ;;
  scanner)  corpus="$root/qz_config/scanner/fuzz/corpus";          max_len=4096 ;;
  texts)    corpus="$root/qz_config/texts/fuzz/corpus";            max_len=16384 ;;
  logic)    corpus="$root/qz_config/update/fuzz/corpus-logic";     max_len=4096 ;;
  profinet) corpus="$root/qz_config/update/fuzz/corpus-profinet";  max_len=4096 ;;
  mainloop) corpus="$root/qz_config/link/fuzz/corpus-mainloop";    max_len=8192 ;;
  *) usage ;;
esac
"$root/scripts/install-deps.sh"

# clang and its fuzzing runtime, when missing (the test build does not need them).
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
cmake --build "$build" --target "fuzz_$target" -j 4

work="$build/corpus-$target"
mkdir -p "$work"
cd "$build"
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" "$@" "$work" "$corpus"
