#!/usr/bin/env bash
# Builds the Debian package: a release build (optimised, with debug information that the package
# splits off into its -dbgsym package) in build-package/, then cpack; prints the package files.
#
#   QVPN_PUBLISHER_KEYS=<hex>[,<hex>...] bash tools/package.sh [VAR=VALUE...]
#
# The updater of a package trusts exactly the publisher keys in QVPN_PUBLISHER_KEYS (Ed25519 public
# keys, 64 hex digits each; see the README's module signatures); without them the configure step stops.
# The demo key is never trusted here. Arguments set the package's cache variables, for example
#   QVPN_PACKAGE_VERSION=1.0.1 QVPN_SERVICE_BASE_URL=https://vpn.example.kr/
#   QVPN_UPDATE_ADDRESS=update.example.kr QVPN_UPDATE_PROTOCOL=HTTPS QVPN_UPDATE_PORT=0
#   QVPN_UPDATE_VERSION_FILE=update/Update_Ver.txt QVPN_PACKAGE_MAINTAINER='Name <address>'
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

if [ -z "${QVPN_PUBLISHER_KEYS:-}" ]; then
    echo "package: set QVPN_PUBLISHER_KEYS to the update publishers' public keys (64 hex digits each," >&2
    echo "package: separated by commas); qvpn_sign_module keygen <private-key-file> makes a pair." >&2
    exit 2
fi

settings=()
for arg in "$@"; do
    case "$arg" in
    QVPN_PACKAGE_VERSION=* | QVPN_PACKAGE_MAINTAINER=* | QVPN_RELEASE_DATE=* | QVPN_SERVICE_BASE_URL=* | \
        QVPN_UPDATE_ADDRESS=* | QVPN_UPDATE_PROTOCOL=* | QVPN_UPDATE_PORT=* | QVPN_UPDATE_VERSION_FILE=*)
        settings+=("-D${arg}")
        ;;
    *)
        echo "package: unknown setting '$arg'" >&2
        exit 2
        ;;
    esac
done

LAUNCHER=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
    LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Settings start afresh each time (objects stay): nothing of an earlier run, a demo key least of all.
rm -f build-package/CMakeCache.txt
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVPN_TESTS=OFF -DQVPN_BENCH=OFF \
    -DQVPN_TRUST_DEMO_KEY=OFF -DQVPN_PUBLISHER_KEYS="$QVPN_PUBLISHER_KEYS" "${settings[@]}" "${LAUNCHER[@]}" >/dev/null
cmake --build build-package -j "${JOBS:-2}"
rm -f build-package/*.deb build-package/*.ddeb
(cd build-package && cpack -G DEB >/dev/null)
ls -1 "$PWD"/build-package/*.deb "$PWD"/build-package/*.ddeb
