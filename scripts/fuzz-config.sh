#!/usr/bin/env bash
# Fuzzes the reading of configuration files for a given time: scripts/fuzz.sh config.
# Usage: scripts/fuzz-config.sh <seconds> [extra libFuzzer arguments]
exec "$(dirname "$0")/fuzz.sh" config "$@"
