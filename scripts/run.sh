#!/usr/bin/env bash
# The main job: builds the core, starts it as the measurement core on a fresh copy of the shipped data
# folder (every device simulated), and lets scripts/gui_operator.py play the GUI: hardware up, one measurement
# of a few seconds, stop, quit. Then lists what the measurement left on disk and prints a summary of it read
# back through the core's loaders (track length, steps, records and NaN values per stored signal, events).
#
# Exits nonzero when the core could not start, stopped before the operator was done, or did not quit cleanly;
# also when the core reported an error during the measurement (its stop included: the core then still quits
# with 0) or the measurement holds no step.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
jobs=$(tvk_jobs)
bash scripts/setup.sh

SECONDS_TO_MEASURE=${SECONDS_TO_MEASURE:-5}
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVK_BUILD_TESTS=OFF -DTVK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/release -j "$jobs" --target TVK-Core tvk-measurement-summary

data=build/run-data
rm -rf "$data"
cp -r data/default "$data"

# The run's core is the one the operator drives: it serves its GUI on a loopback address of its own (a core
# started by hand listens on 127.0.0.1, the tests' cores on addresses of their own) and takes its
# single-instance lock in a folder of its own, so that it starts beside any other core on this machine.
export TVK_GUI_ADDRESS="127.250.$(($$ / 250 % 250)).$(($$ % 250 + 1))"
export TVK_LOCK_DIR="$(pwd)/build/run-locks"
mkdir -p "$TVK_LOCK_DIR"

core=build/release/src/app/TVK-Core
play_log=build/run-play.log
echo "run: starting $core /meas on $data"
status=0
# The operator's lines are kept to be read after the play: it prints every notification of the core there.
# Unbuffered, they still come in their order with the play's and the core's words.
PYTHONUNBUFFERED=1 bash scripts/play_core.sh "$core" "$(pwd)/$data" build/run-core.log "$SECONDS_TO_MEASURE" |
  tee "$play_log" || status=$?

echo "run: core log in build/run-core.log (last lines), its errors in build/run-core.log.err:"
tail -n 15 build/run-core.log | sed 's/^/  /'
echo "run: measurements in $data/data:"
find "$data/data" -mindepth 2 -maxdepth 2 -type f -printf '  %10s bytes  %p\n' | sort -k3
measurement=$(find "$data/data" -mindepth 1 -maxdepth 1 -type d | sort | tail -n 1)
if [ -n "$measurement" ]; then
  echo "run: what the measurement holds ($measurement):"
  summary=$(build/release/src/app/tvk-measurement-summary "$(pwd)/$data" "$(pwd)/$measurement") || status=1
  sed 's/^/  /' <<< "$summary"
  # The summary's first line: "track <m> m (...), <n> steps, <k> events".
  if grep -q '^track .*, 0 steps, ' <<< "$summary"; then
    echo "run: the measurement holds no step" >&2
    [ "$status" -ne 0 ] || status=1
  fi
fi
# A failed write at the stop (a full disk) ends the measurement early, which the core tells the operator
# alone: it quits with 0 all the same.
errors=$(grep -i '^operator: core says: .*error during' "$play_log" || true)
if [ -n "$errors" ]; then
  echo "run: the core reported an error during the measurement (in full in $play_log):" >&2
  sed 's/^/  /' <<< "$errors" | cut -c 1-400 >&2
  [ "$status" -ne 0 ] || status=1
fi
if [ -z "$measurement" ] && [ "$status" -eq 0 ]; then
  echo "run: the core made no measurement" >&2
  status=1
fi
exit "$status"
