#!/usr/bin/env bash
# Builds the programs and runs the demo. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

JOBS=${JOBS:-2}
# The demo signs its modules with the demo key of tools/demo, so this build trusts it.
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVPN_TRUST_DEMO_KEY=ON "${launcher[@]}" >/dev/null
# Only what the demo runs: both programs, the signing tool, and the helpers of its steps.
cmake --build build -j "$JOBS" --target QuorilanVPN Quorilan_Update qvpn_sign_module qvpn_platform_info \
    qvpn_demo_layout

# Each numbered demo step runs in turn; the other files there are their helpers.
for step in tools/demo/[0-9][0-9]-*.sh; do
    [ -e "$step" ] || continue
    echo "== $(basename "$step" .sh)"
    bash "$step" "$PWD/build"
done
