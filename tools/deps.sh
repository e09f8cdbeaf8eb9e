#!/usr/bin/env bash
# Installs the Debian packages Korvane needs to build, run and test, when any
# of them is missing. Sourced by run.sh and test.sh. (strace lets the tests
# kill a save at the moment it puts its file in place.)
KV_PACKAGES="cmake ninja-build pkg-config g++ libgtest-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6sql6-sqlite libgl-dev
  librtmidi-dev libasound2-dev libjpeg-dev libfluidsynth-dev
  xvfb xauth fonts-dejavu-core csound fluidsynth timgm6mb-soundfont ccache
  strace"

kv_install_deps() {
  local missing=()
  for p in $KV_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

kv_build() {
  local top
  top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  cmake -S "$top" -B "$top/build" -G Ninja "$@" >/dev/null
  cmake --build "$top/build" --parallel "$(nproc)"
}
