#!/usr/bin/env bash
# Builds the programs and runs the demo. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

JOBS=${JOBS:-2}
# The demo signs its modules with the demo key of tools/demo, so this build trusts it.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVPN_TRUST_DEMO_KEY=ON >/dev/null
cmake --build build -j "$JOBS"

# Each numbered demo step runs in turn; the other files there are their helpers.
for step in tools/demo/[0-9][0-9]-*.sh; do
    [ -e "$step" ] || continue
    echo "== $(basename "$step" .sh)"
    bash "$step" "$PWD/build"
done
