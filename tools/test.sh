#!/usr/bin/env bash
# Builds Korvane with its tests and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/deps.sh"
kv_install_deps
kv_build -DKV_BUILD_TESTS=ON
export QT_QPA_PLATFORM=offscreen
# The tests' private runtime and settings folders, removed at the end so
# that the system's temporary folder is left as it was.
export XDG_RUNTIME_DIR="$(mktemp -d)"
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_CONFIG_HOME="$XDG_RUNTIME_DIR/config"
cd "$here/../build"
ctest --output-on-failure --timeout 300 -j "$(nproc)"
