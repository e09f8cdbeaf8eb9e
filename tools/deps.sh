#!/usr/bin/env bash
# Installs the Debian packages Korvane needs to build, run and test, when any
# of them is missing, and sets up the builds' and test runs' folders. Sourced
# by run.sh, test.sh, fuzz.sh and tsan.sh. (strace lets the tests kill a save
# at the moment it puts its file in place.)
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

# The compiler cache is kept outside the user's home, where the system keeps
# files across restarts, one folder per user, so that a build leaves the home
# as it was; a CCACHE_DIR of the user's own is kept.
if [ -z "${CCACHE_DIR:-}" ]; then
  kv_cache="/var/tmp/korvane-ccache-$(id -u)"
  if mkdir -p "$kv_cache" 2>/dev/null && [ -w "$kv_cache" ] && [ -O "$kv_cache" ]; then
    export CCACHE_DIR="$kv_cache"
  fi
  unset kv_cache
fi

# A test run's private folders: the runtime folder, and inside it the home,
# settings, data, cache and state folders that the programs, Qt's test mode
# (which writes into the home whatever the settings folder) and the tools the
# tests run (fontconfig, csound, fluidsynth) write into. All go at the
# script's end, so that a run leaves the system's temporary folder and the
# user's home as they were.
kv_private_run_folders() {
  export XDG_RUNTIME_DIR="$(mktemp -d)"
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
  chmod 700 "$XDG_RUNTIME_DIR"
  export HOME="$XDG_RUNTIME_DIR/home"
  export XDG_CONFIG_HOME="$XDG_RUNTIME_DIR/config" XDG_DATA_HOME="$XDG_RUNTIME_DIR/data"
  export XDG_CACHE_HOME="$XDG_RUNTIME_DIR/cache" XDG_STATE_HOME="$XDG_RUNTIME_DIR/state"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
}
