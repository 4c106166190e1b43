#!/usr/bin/env bash
# Builds the suite (release) and starts QZ_Config. When no QZ Talvo9 is attached on USB (and
# QZ_DEVSIM does not name a simulator already), it starts the device simulator qz_devsim and
# connects QZ_Config to it; the simulator ends with QZ_Config.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build"
"$root/scripts/build-run.sh" "$build"
app="$build/app"
# The staged binaries' run path and hardening (a finding is reported, the program still starts).
"$root/scripts/check-binaries.sh" "$app" --release >/dev/null || echo "warning: see the findings above" >&2

# A device with one of the product strings on a hidraw node?
device_attached() {
  local uevent
  for uevent in /sys/class/hidraw/*/device/uevent; do
    [ -r "$uevent" ] || continue
    if grep -qE '^HID_NAME=.*QZ[ -]Talvo 9' "$uevent"; then
      return 0
    fi
  done
  return 1
}

if [ -z "${QZ_DEVSIM:-}" ] && ! device_attached; then
  out=$(mktemp)
  "$app/qz_devsim" >"$out" 2>&1 &
  devsim=$!
  trap 'kill "$devsim" 2>/dev/null || true; wait "$devsim" 2>/dev/null || true; rm -f "$out"' EXIT
  for _ in $(seq 1 50); do
    line=$(head -n 1 "$out" 2>/dev/null || true)
    case "$line" in QZ_DEVSIM=*) break ;; esac
    sleep 0.1
  done
  case "${line:-}" in
    QZ_DEVSIM=*) export QZ_DEVSIM="${line#QZ_DEVSIM=}" ;;
    *) echo "qz_devsim did not start:"; cat "$out"; exit 1 ;;
  esac
  echo "No QZ Talvo9 is attached on USB: QZ_Config runs against the simulator qz_devsim ($QZ_DEVSIM)."
  "$app/qz_config" "$@"
else
  exec "$app/qz_config" "$@"
fi
