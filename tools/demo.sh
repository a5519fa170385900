#!/usr/bin/env bash
# Builds the programs and runs the demo. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

JOBS=${JOBS:-2}
# The demo signs its modules with the demo key of tools/demo, so this build trusts it.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVPN_TRUST_DEMO_KEY=ON >/dev/null
cmake --build build -j "$JOBS"

# Each demo step that exists runs in turn.
for step in tools/demo/*.sh; do
    [ -e "$step" ] || continue
    echo "== $(basename "$step" .sh)"
    bash "$step" "$PWD/build"
done
