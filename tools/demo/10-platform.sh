#!/usr/bin/env bash
# What the platform layer sees on this machine.
set -euo pipefail
"$1/tools/qvpn_platform_info"
