#!/usr/bin/env bash
# Builds and runs every benchmark against its peer in one run; prints each program's output and,
# last, one table of every comparison (ours, the peer's, the ratio). Takes several minutes: it is
# not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
JOBS=${JOBS:-2}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQVPN_TESTS=ON -DQVPN_TRUST_DEMO_KEY=ON >/dev/null
cmake --build build-bench -j "$JOBS"
results=$(mktemp)
trap 'rm -f "$results"' EXIT
failed=()
for bench in bench_xmldoc bench_xml_hostile bench_request bench_framework bench_updater bench_startup; do
    exe=$(find build-bench/bench -type f -name "$bench" -perm -u+x | head -n 1)
    if [ -z "$exe" ]; then
        echo "== $bench: not built" >&2
        failed+=("$bench (not built)")
        continue
    fi
    echo "== $bench"
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$exe" | tee -a "$results" || failed+=("$bench (failed)")
done
echo
echo "== all benchmarks of this run (ratio = our cost / the peer's; below 1 we are ahead)"
/usr/bin/python3 tools/bench-table.py "$results"
if [ ${#failed[@]} -gt 0 ]; then
    echo "benchmarks without results: ${failed[*]}" >&2
    exit 1
fi
