#!/bin/bash
# Formats the C++ sources of the given folders (all tracked sources when none is given) with the
# repository's .clang-format. --check lists the files that would change and changes nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || {
    echo "clang-format is missing: install it (scripts/packages.txt; Debian 12's version 14 sets the style)" >&2
    exit 1
}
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
    # Several files a process and one process a core: the whole tree takes seconds.
    mapfile -t unformatted < <(printf '%s\0' "${files[@]}" | xargs -0 -n 25 -P "$(nproc)" sh -c '
        for f do clang-format --style=file "$f" | cmp -s - "$f" || echo "$f"; done' sh | sort)
    if [[ ${#unformatted[@]} -gt 0 ]]; then
        echo "not in the repository's style (scripts/format.sh FOLDER formats them):"
        printf '%s\n' "${unformatted[@]}"
        exit 1
    fi
    exit 0
fi
clang-format --style=file -i "${files[@]}"
