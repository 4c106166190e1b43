#!/bin/sh
# Checks the executables and libraries of a staged program folder: each finds its own libraries
# through $ORIGIN only (no path of the build machine), has its relocations read-only and bound at
# start-up (relro, now), and each program is a position-independent executable. With --release
# also the release build's hardening: stack guards in every program and checked copies.
# Usage: scripts/check-binaries.sh <program folder> [--release]
set -u
dir=${1:?usage: check-binaries.sh <program folder> [--release]}
release=${2:-}
failed=0
checked=0
fortified=0
fail() {
  echo "$1: $2" >&2
  failed=1
}
for f in "$dir"/*; do
  [ -f "$f" ] || continue
  head -c 4 "$f" | grep -q 'ELF' || continue
  checked=$((checked + 1))
  dynamic=$(readelf -dW "$f")
  paths=$(printf '%s\n' "$dynamic" | sed -n 's/.*Library r[a-z]*path: \[\(.*\)\]/\1/p')
  if [ -n "$paths" ] && [ "$paths" != '$ORIGIN' ]; then
    fail "$f" "run path is [$paths], not [\$ORIGIN]"
  fi
  printf '%s\n' "$dynamic" | grep -Eq '\(BIND_NOW\)|\(FLAGS(_1)?\).*[ :]NOW' || fail "$f" "not bound at start-up (-z now)"
  readelf -lW "$f" | grep -q 'GNU_RELRO' || fail "$f" "no read-only relocations (-z relro)"
  case "$f" in
    *.so | *.so.*) ;;
    *)
      readelf -hW "$f" | grep -q 'Type:.*DYN' || fail "$f" "not a position-independent executable"
      if [ "$release" = --release ]; then
        readelf --dyn-syms -W "$f" | grep -q '__stack_chk_fail' || fail "$f" "no stack guard (-fstack-protector-strong)"
      fi
      ;;
  esac
  if readelf --dyn-syms -W "$f" | grep -Eq ' __[a-z0-9_]+_chk(@|$)'; then fortified=$((fortified + 1)); fi
done
[ "$checked" -gt 0 ] || fail "$dir" "no executables or libraries found"
if [ "$release" = --release ] && [ "$fortified" -eq 0 ]; then
  fail "$dir" "no checked copies in any binary (-D_FORTIFY_SOURCE=2)"
fi
[ "$failed" -eq 0 ] && echo "$checked binaries in $dir checked"
exit "$failed"
