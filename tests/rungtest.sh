#!/usr/bin/env bash
# Runs one test program whole, as ctest's test of that program: starting a
# program (Qt, the libraries, the modules) costs more than most of its tests,
# so its tests share one process. A test that does not pass there, or that the
# run never reached because the program ended early, is run again alone in a
# process of its own, as ctest ran every test before; it fails the run when it
# fails alone too. A program that ends badly after all its tests passed (a
# leak the sanitizer reports at exit) fails the run.
#   rungtest.sh PROGRAM
set -uo pipefail
program="$1"
name="$(basename "$program")"
# A build of some targets only (tools/fuzz.sh build TARGET...) skips the rest.
if [ ! -x "$program" ]; then
  echo "rungtest: $name is not built"
  exit 77
fi
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

"$program" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] && exit 0

# Every test of the program, as Suite.Name, and those that passed.
listed="$("$program" --gtest_list_tests | awk '
  /^[^ ]/ { suite = $1; next }
  /^  [^ ]/ { print suite $1 }')"
passed="$(sed -n 's/^\[       OK \] \([^ ]*\) (.*/\1/p' "$log" | sort -u)"
again="$(comm -23 <(printf '%s\n' "$listed" | sort -u) <(printf '%s\n' "$passed"))"
if [ -z "$again" ]; then
  echo "rungtest: $name ended with status $status after all its tests passed"
  exit 1
fi

failed=0
while IFS= read -r test; do
  [ -n "$test" ] || continue
  echo "rungtest: $name: running $test alone"
  # Its input is not the list being read.
  if ! "$program" --gtest_filter="$test" </dev/null; then
    echo "rungtest: $name: $test FAILED alone too"
    failed=1
  fi
done <<< "$again"
[ "$failed" -eq 0 ] && echo "rungtest: $name: every test passed (some only alone)"
exit "$failed"
