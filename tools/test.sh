#!/usr/bin/env bash
# Builds everything and runs every test: the normal build (all labels) and a build with
# AddressSanitizer, UndefinedBehaviorSanitizer and library assertions (unit, integration and GUI
# tests). Installs what it needs first. Fails on any failed test and on any skipped test that
# .ci/allowed-skips does not list; ends with one line of totals.
# Extra arguments go to both CTest runs (`bash tools/test.sh -R CString`).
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
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVPN_TRUST_DEMO_KEY=ON \
    -DQVPN_FUZZ_BUILD_DIR="$PWD/build-fuzz" "${LAUNCHER[@]}" >/dev/null
cmake --build build -j "$JOBS"

# The sanitizer build skips the benchmarks; -O1 keeps it quick to build and to run.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DQVPN_SANITIZE=ON -DQVPN_BENCH=OFF -DQVPN_TRUST_DEMO_KEY=ON "${LAUNCHER[@]}" >/dev/null
cmake --build build-asan -j "$JOBS"

LOGS=$(mktemp -d)
trap 'rm -rf "$LOGS"' EXIT
status=0
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp:print_suppressions=0}

echo "== tests in the sanitizer build (unit, integration, gui)"
ctest --test-dir build-asan -j "$JOBS" --output-on-failure -L 'unit|integration|gui' "$@" \
    | tee "$LOGS/asan.txt" || status=1
echo "== all tests in the normal build"
ctest --test-dir build -j "$JOBS" --output-on-failure "$@" | tee "$LOGS/main.txt" || status=1

bash tools/ctest-summary.sh .ci/allowed-skips "$LOGS/asan.txt" "$LOGS/main.txt" || status=1
exit $status
