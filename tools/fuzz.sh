#!/usr/bin/env bash
# Builds and runs the libFuzzer targets of tests/fuzz in the address and
# undefined-behaviour sanitizer build (build-asan, clang), which also runs
# the tests. It is built at -O1 with line tables only, which keeps the
# reports' stacks readable and the build short.
#   bash tools/fuzz.sh build [TARGET...]   configure and build build-asan (only the
#                                          CMake targets named, when any are; CI names
#                                          kv_fuzz_targets and kv_program_tests)
#   bash tools/fuzz.sh test                run every test built in build-asan
#   bash tools/fuzz.sh seeds               write the seeds from what the program writes
#   bash tools/fuzz.sh run SECONDS [T...]  each target (all by default) for SECONDS,
#                                          several at once; a finding fails
#   bash tools/fuzz.sh long T RUNS         one long run of target T, niced, until RUNS
#                                          inputs or a finding (log: build-asan/fuzz/long-T.log)
# A finding leaves the input in build-asan/fuzz/findings/ and prints it
# (base64 and hex) into the log; `build-asan/fuzz/fuzz_T FILE` runs it again.
# KV_ASAN_BUILD names another build folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/.." && pwd)"
build="${KV_ASAN_BUILD:-$top/build-asan}"
fuzz="$build/fuzz"
targets="project smf trackblock compblock dbblobs"
source "$here/deps.sh"

kv_sanitizer_env() {
  export QT_QPA_PLATFORM=offscreen
  kv_private_run_folders
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp"
}

# The seed folders of a target: what fuzz_seeds wrote for it, and the files
# the tests keep.
seed_dirs() {
  case "$1" in
    project) echo "$fuzz/seeds/project" ;;
    smf) echo "$fuzz/seeds/smf" ;;
    trackblock) echo "$fuzz/seeds/block-TRAK" ;;
    compblock) echo "$fuzz/seeds/block-KVEQ" ;;
    dbblobs) echo "$fuzz/seeds/dbblobs" ;;
  esac
  [ -d "$top/tests/fuzz/corpus/$1" ] && echo "$top/tests/fuzz/corpus/$1"
  return 0
}

# Runs target $1 with libFuzzer's options $2..; prints the finding and fails.
fuzz_target() {
  local target="$1"
  shift
  mkdir -p "$fuzz/corpus/$target" "$fuzz/findings"
  local status=0
  # The target's own temporary folder goes with the runtime folder: libFuzzer
  # ends the process without running its clean-up.
  TMPDIR="$XDG_RUNTIME_DIR" "$fuzz/fuzz_$target" -dict="$top/tests/fuzz/korvane.dict" -timeout=10 -rss_limit_mb=3072 \
    -artifact_prefix="$fuzz/findings/$target-" -print_final_stats=1 "$@" \
    "$fuzz/corpus/$target" $(seed_dirs "$target") || status=$?
  if [ "$status" -ne 0 ]; then
    echo "FUZZ FINDING in $target (exit $status)"
    for f in "$fuzz/findings/$target"-*; do
      [ -f "$f" ] || continue
      echo "input $f ($(stat -c %s "$f") bytes), base64:"
      base64 -w 76 "$f" | head -c 200000
      echo
      od -A x -t x1z "$f" | head -64
    done
  fi
  return "$status"
}

case "${1:-}" in
  build)
    kv_install_deps
    KV_PACKAGES="clang libfuzzer-14-dev libclang-rt-14-dev" kv_install_deps
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DKV_BUILD_FUZZ=ON -DKV_BUILD_TESTS=ON \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" >/dev/null
    shift
    cmake --build "$build" --parallel "$(nproc)" ${1:+--target "$@"}
    ;;
  test)
    kv_sanitizer_env
    cd "$build"
    # A build of some targets skips the tests of the others.
    ctest --output-on-failure --timeout 600 -j "$(nproc)"
    ;;
  seeds)
    kv_sanitizer_env
    work="$(mktemp -d)"
    rm -rf "$fuzz/seeds"
    "$build/bin/kvtool" new "$work/new.kvp" >/dev/null
    "$build/bin/kvtool" compose "$work/new.kvp" --from 0 --to 7680 --seed 7 -o "$work/composed.kvp" >/dev/null
    # The sample projects hold events of every kind, which a new node lacks.
    TMPDIR="$work" "$fuzz/fuzz_seeds" "$fuzz/seeds" "$work/composed.kvp" "$top/samples/Sample Projects"/*.kvp 2>/dev/null
    mkdir -p "$fuzz/seeds/smf"
    "$build/bin/kvtool" convert "$work/composed.kvp" "$fuzz/seeds/smf/composed.mid" >/dev/null
    cp "$top"/tests/data/*.mid "$fuzz/seeds/smf/"
    rm -rf "$work"
    ;;
  one)
    # One target with libFuzzer's options; what run and long start.
    shift
    kv_sanitizer_env
    fuzz_target "$@"
    ;;
  run)
    seconds="${2:?usage: fuzz.sh run SECONDS [TARGET...]}"
    shift 2
    [ $# -gt 0 ] && targets="$*"
    # Several targets at once, one core each; a failing target's log is
    # printed whole, the others' by their figures.
    logs="$(mktemp -d)"
    status=0
    for t in $targets; do echo "$t"; done |
      xargs -P "$(nproc)" -I{} bash -c "bash '$0' one {} -max_total_time=$seconds > '$logs/{}.log' 2>&1" ||
      status=$?
    for t in $targets; do
      if grep -q "FUZZ FINDING" "$logs/$t.log"; then
        echo "=== $t: FINDING"
        grep -v -E '^#[0-9]+\s+(NEW|REDUCE|pulse)|^\s+NEW_FUNC' "$logs/$t.log" | tail -n 150
        status=1
      else
        echo "=== $t: $(awk '/^stat::number_of_executed_units/ {print $2}' "$logs/$t.log") inputs," \
          "$(awk '/^stat::average_exec_per_sec/ {print $2}' "$logs/$t.log") per second, no finding"
      fi
    done
    rm -rf "$logs"
    exit "$status"
    ;;
  long)
    target="${2:?usage: fuzz.sh long TARGET RUNS}"
    runs="${3:?usage: fuzz.sh long TARGET RUNS}"
    nice -n 19 bash "$0" one "$target" -runs="$runs" > "$fuzz/long-$target.log" 2>&1
    ;;
  *)
    awk 'NR > 1 && /^#/ {print; next} NR > 1 {exit}' "$0"
    exit 2
    ;;
esac
