#!/usr/bin/env bash
# Builds Korvane with its tests and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/deps.sh"
kv_install_deps
kv_build -DKV_BUILD_TESTS=ON
export QT_QPA_PLATFORM=offscreen
kv_private_run_folders
cd "$here/../build"
ctest --output-on-failure --timeout 300 -j "$(nproc)"
