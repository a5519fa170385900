#!/usr/bin/env bash
# Builds everything and runs every test; ends with CTest's summary. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

JOBS=${JOBS:-2}
# ccache makes rebuilds in other clones of the tree cheap; paths are hashed relative to the tree.
LAUNCHER=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
    LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# The libFuzzer targets need clang; their short runs are part of the tests.
cmake -S . -B build-fuzz -G Ninja -DQVPN_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${LAUNCHER[@]}" >/dev/null
cmake --build build-fuzz -j "$JOBS"

# The tests sign with the demo key of tools/demo; only test and demo builds may trust it.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVPN_TRUST_DEMO_KEY=ON -DQVPN_FUZZ_BUILD_DIR="$PWD/build-fuzz" "${LAUNCHER[@]}" >/dev/null
cmake --build build -j "$JOBS"

ctest --test-dir build -j "$JOBS" --output-on-failure "$@"
