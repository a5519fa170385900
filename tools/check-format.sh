#!/usr/bin/env bash
# Fails when a C++ file of ours is not as clang-format would write it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | while read -r f; do [ -f "$f" ] && echo "$f"; done)
if [ ${#files[@]} -eq 0 ]; then
    echo "no C++ files"
    exit 0
fi
clang-format --dry-run -Werror "${files[@]}"
echo "${#files[@]} files formatted"
