#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; does nothing when all are there.
set -euo pipefail

PACKAGES=(
    cmake ninja-build g++ pkg-config git
    qt6-base-dev libqt6opengl6-dev
    libcurl4-openssl-dev libssl-dev libsecret-1-dev zlib1g-dev
    fonts-nanum
    nginx-light python3 python3-pyftpdlib python3-openssl openssl python3-pil gnome-keyring dbus dbus-x11
    libsecret-tools network-manager network-manager-pptp python3-dbus python3-gi
    xvfb xdotool imagemagick x11-utils openbox at-spi2-core
    googletest libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev
    clang-14 libclang-rt-14-dev clang-format curl ccache
    dpkg-dev desktop-file-utils appstream file
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
