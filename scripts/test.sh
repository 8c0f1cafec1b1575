#!/usr/bin/env bash
# Sets up what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# the whole test suite; then builds the concurrency tests with ThreadSanitizer and runs them.
# Both stages run even when the first one fails, so that one run reports every failing test; the script
# exits non-zero at the end when any build step or test of either stage failed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
jobs=$(tvk_jobs)
bash scripts/setup.sh

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

failed_stages=()

# Runs the tests of a build folder (further ctest arguments after it) and then names every case that skipped
# itself, with its reason: ctest prints the output of failed tests alone, and a skipped test's reason stands
# only in its log.
run_tests() {
  local build=$1 status=0
  shift
  ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" || status=$?
  local skipped
  skipped=$(python3 scripts/skipped_cases.py "$build") || status=1
  if [ -n "$skipped" ]; then
    echo "test.sh - cases skipped in $build, each with its reason:"
    echo "$skipped"
  fi
  return $status
}

address_stage() {
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTVK_SANITIZE=address,undefined \
    -DTVK_BUILD_BENCHMARKS=ON >/dev/null &&
    cmake --build build/asan -j "$jobs" &&
    run_tests build/asan
}

thread_stage() {
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTVK_SANITIZE=thread \
    -DTVK_BUILD_BENCHMARKS=OFF -DTVK_ONLY_CONCURRENCY_TESTS=ON >/dev/null &&
    cmake --build build/tsan -j "$jobs" || return
  if [ -n "$(ctest --test-dir build/tsan -N -L concurrency | grep -E '^ +Test +#')" ]; then
    run_tests build/tsan -L concurrency
  fi
}

# A stage runs in the condition of an if, where set -e does not end the script on its first failure.
if ! address_stage; then
  failed_stages+=("AddressSanitizer")
fi
if ! thread_stage; then
  failed_stages+=("ThreadSanitizer")
fi

if [ ${#failed_stages[@]} -gt 0 ]; then
  echo "test.sh - failed stages: ${failed_stages[*]}" >&2
  exit 1
fi
