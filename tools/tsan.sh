#!/usr/bin/env bash
# Builds the tree with ThreadSanitizer in build-tsan (clang) and runs every
# test there. Debian's Qt, FluidSynth and OpenMP are not instrumented: races
# whose other side lies inside them are not reported; tests/tsan.supp holds
# what remains that is not ours, each with its reason.
#   bash tools/tsan.sh [ctest options, e.g. -R test_engine]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/.." && pwd)"
build="${KV_TSAN_BUILD:-$top/build-tsan}"
source "$here/deps.sh"
kv_install_deps
KV_PACKAGES="clang libclang-rt-14-dev" kv_install_deps
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKV_SANITIZE_THREAD=ON -DKV_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
kv_private_run_folders
export TSAN_OPTIONS="ignore_noninstrumented_modules=1 halt_on_error=0 second_deadlock_stack=1 suppressions=$top/tests/tsan.supp ${TSAN_OPTIONS:-}"
cd "$build"
# Tests that start another program through QProcess are left out: Qt's
# process launch (clone) trips a check inside the sanitizer's own runtime
# (LLVM 14) before the test runs any code of ours. Each test program reads
# the filter from the environment.
export GTEST_FILTER="-*SingleInstance.ASecondStart*:*Csound*:*Fluidsynth*:*Kvtool*:*LoadRoad.TheProgramExportsItsFactoryLoader*:*DevicesFormAtExit*:*ChordCompose.NotesFollowTheChordAndTheScaleSoundingAtTheirStart*"
ctest --output-on-failure --timeout 900 -j "$(nproc)" "$@"
