#!/usr/bin/env bash
# The main job: builds the core, starts it as the measurement core on a fresh copy of the shipped data
# folder (every device simulated), and lets scripts/gui_operator.py play the GUI: hardware up, one measurement
# of a few seconds, stop, quit. Then lists what the measurement left on disk and prints a summary of it read
# back through the core's loaders (track length, steps, records and NaN values per stored signal, events).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

SECONDS_TO_MEASURE=${SECONDS_TO_MEASURE:-5}
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVK_BUILD_TESTS=OFF -DTVK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target TVK-Core tvk-measurement-summary

data=build/run-data
rm -rf "$data"
cp -r data/default "$data"

core=build/release/src/app/TVK-Core
echo "run: starting $core /meas on $data"
"$core" /meas "/appdata_path:$(pwd)/$data" < /dev/null > build/run-core.log 2>&1 &
core_pid=$!
trap 'kill "$core_pid" 2>/dev/null || true' EXIT

status=0
/usr/bin/python3 scripts/gui_operator.py --seconds "$SECONDS_TO_MEASURE" || status=$?
for _ in $(seq 1 100); do
  kill -0 "$core_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$core_pid" 2>/dev/null; then
  echo "run: the core did not quit; stopping it"
  kill "$core_pid"
  status=1
fi
wait "$core_pid" 2>/dev/null || true
trap - EXIT

echo "run: core log in build/run-core.log (last lines):"
tail -n 15 build/run-core.log | sed 's/^/  /'
echo "run: measurements in $data/data:"
find "$data/data" -mindepth 2 -maxdepth 2 -type f -printf '  %10s bytes  %p\n' | sort -k3
measurement=$(find "$data/data" -mindepth 1 -maxdepth 1 -type d | sort | tail -n 1)
if [ -n "$measurement" ]; then
  echo "run: what the measurement holds ($measurement):"
  build/release/src/app/tvk-measurement-summary "$(pwd)/$data" "$(pwd)/$measurement" | sed 's/^/  /' || status=1
fi
exit "$status"
