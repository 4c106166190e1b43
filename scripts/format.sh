#!/bin/bash
# Formats the C++ sources of the given folders (all tracked sources when none is given) with the
# repository's .clang-format. --check lists the files that would change and changes nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [[ "${1:-}" == "--check" ]]; then
    check=1
    shift
fi
mapfile -t files < <(git ls-files -- "${@:-.}" | grep -E '\.(cpp|h|c)$' || true)
if [[ ${#files[@]} -eq 0 ]]; then
    echo "no C++ sources under: ${*:-.}" >&2
    exit 1
fi
if [[ $check -eq 1 ]]; then
    changed=0
    for f in "${files[@]}"; do
        if ! clang-format --style=file "$f" | cmp -s - "$f"; then
            echo "$f"
            changed=1
        fi
    done
    exit $changed
fi
clang-format --style=file -i "${files[@]}"
