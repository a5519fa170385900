#!/usr/bin/env bash
# ctest-summary.sh ALLOWED LOG...: reads CTest outputs; fails when a test failed or was skipped
# without being listed in ALLOWED ("<test name>: <reason>" lines, '#' comments). Prints the allowed
# skips with their reasons and a closing line of totals.
set -uo pipefail
allowed=$1
shift
passed=0 failed=0 skipped=0 bad=0
declare -A reason
if [ -f "$allowed" ]; then
    while IFS= read -r line; do
        case "$line" in '#'* | '') continue ;; esac
        reason["${line%%:*}"]="${line#*: }"
    done <"$allowed"
fi
used=()
for log in "$@"; do
    # "100% tests passed, 0 tests failed out of 325"
    read -r p f t < <(sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests failed out of ([0-9]+).*/x \1 \2/p' "$log" |
        awk '{print $3-$2, $2, $3}' | tail -n 1)
    if [ -z "${t:-}" ]; then
        echo "ctest-summary: no CTest result in one run" >&2
        bad=1
        continue
    fi
    # Skipped tests are listed as "   12 - Suite.Name (Skipped)".
    while IFS= read -r name; do
        skipped=$((skipped + 1))
        p=$((p - 1))
        if [ -n "${reason[$name]+x}" ]; then
            used+=("$name: ${reason[$name]}")
        else
            echo "ctest-summary: $name was skipped and .ci/allowed-skips does not list it" >&2
            bad=1
        fi
    done < <(sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/p' "$log")
    passed=$((passed + p))
    failed=$((failed + f))
done
if [ ${#used[@]} -gt 0 ]; then
    echo "Skipped, as allowed:"
    printf '  %s\n' "${used[@]}"
fi
echo "tests: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ] && [ "$bad" -eq 0 ]
