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

address_stage() {
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTVK_SANITIZE=address,undefined \
    -DTVK_BUILD_BENCHMARKS=ON >/dev/null &&
    cmake --build build/asan -j "$jobs" &&
    ctest --test-dir build/asan --output-on-failure -j "$jobs"
}

thread_stage() {
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTVK_SANITIZE=thread \
    -DTVK_BUILD_BENCHMARKS=OFF -DTVK_ONLY_CONCURRENCY_TESTS=ON >/dev/null &&
    cmake --build build/tsan -j "$jobs" || return
  if [ -n "$(ctest --test-dir build/tsan -N -L concurrency | grep -E '^ +Test +#')" ]; then
    ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L concurrency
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
