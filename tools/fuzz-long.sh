#!/usr/bin/env bash
# Long fuzzing runs: every libFuzzer target for SECONDS each (default 3600), one after another,
# growing the work corpus in build-fuzz/corpus-work/. Crashes are written to the current folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
SECONDS_EACH=${1:-3600}
cmake -S . -B build-fuzz -G Ninja -DQVPN_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-fuzz -j "${JOBS:-2}"
for target in build-fuzz/tests/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    work=build-fuzz/corpus-work/$name
    mkdir -p "$work"
    echo "== $name for ${SECONDS_EACH}s"
    "$target" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
        "$work" "tests/fuzz/corpus/$name"
done
