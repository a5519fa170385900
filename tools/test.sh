#!/usr/bin/env bash
# Builds everything and runs every test; ends with CTest's summary. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

JOBS=${JOBS:-2}
# The libFuzzer targets need clang; their short runs are part of the tests.
cmake -S . -B build-fuzz -G Ninja -DQVPN_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-fuzz -j "$JOBS"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVPN_FUZZ_BUILD_DIR="$PWD/build-fuzz" >/dev/null
cmake --build build -j "$JOBS"

ctest --test-dir build -j "$JOBS" --output-on-failure "$@"
