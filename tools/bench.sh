#!/usr/bin/env bash
# Builds and runs every benchmark against its peer; prints each program's output and, last, the
# BENCH lines of all of them. Takes several minutes: it is not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
JOBS=${JOBS:-2}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQVPN_TESTS=ON -DQVPN_TRUST_DEMO_KEY=ON >/dev/null
cmake --build build-bench -j "$JOBS"
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for bench in bench_xmldoc bench_xml_hostile bench_request bench_framework bench_updater bench_startup; do
    exe=$(find build-bench/bench -type f -name "$bench" -perm -u+x | head -n 1)
    if [ -z "$exe" ]; then
        echo "== $bench: not built" >&2
        continue
    fi
    echo "== $bench"
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$exe" | tee -a "$results"
done
echo
echo "== summary"
grep '^BENCH ' "$results" || true
