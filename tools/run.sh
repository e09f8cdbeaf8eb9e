#!/usr/bin/env bash
# Builds Korvane and starts it (under Xvfb when there is no display).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/deps.sh"
kv_install_deps
kv_build -DKV_BUILD_TESTS=OFF
prog="$here/../build/bin/Korvane32"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$prog" "$@"
fi
exec "$prog" "$@"
