#!/usr/bin/env bash
# Starts the measurement core on a data folder and lets scripts/gui_operator.py play the GUI against that
# core and no other: hardware up, one measurement, stop, quit.
#
# Usage: play_core.sh <core binary> <data folder> <core log> [seconds to measure]
# The caller gives the core a GUI address and a lock folder of its own (TVK_GUI_ADDRESS, TVK_LOCK_DIR), so
# that it runs beside any other core on the machine. The core's standard output goes to the log, its
# standard error to the log's name with ".err". Exits 0 when the operator played to the end and the core
# quit with 0; otherwise nonzero (the core's exit code when it had one), saying why, with what the core
# said on standard error.
set -uo pipefail

if [ $# -lt 3 ] || [ -z "${TVK_GUI_ADDRESS:-}" ]; then
  echo "usage: TVK_GUI_ADDRESS=<address> play_core.sh <core binary> <data folder> <core log> [seconds]" >&2
  exit 2
fi
core=$1
data=$2
log=$3
seconds=${4:-5}
here=$(cd "$(dirname "$0")" && pwd)
gui_port=12345
quit_wait_steps=100  # tenths of a second for the core to end after the operator's Quit
stop_wait_steps=600  # tenths of a second for the core to stop a measurement and end after SIGTERM

"$core" /meas "/appdata_path:$data" < /dev/null > "$log" 2> "$log.err" &
core_pid=$!
# Whatever ends this script, the core is asked to end too: a stop signal makes it stop a running
# measurement first, so nothing measured is lost.
trap 'kill -TERM "$core_pid" 2> /dev/null || true' EXIT

core_runs() {
  kill -0 "$core_pid" 2> /dev/null
}

# Waits a bounded time for the core to end; false when it still runs.
core_ends_within() {
  for _ in $(seq 1 "$1"); do
    core_runs || return 0
    sleep 0.1
  done
  ! core_runs
}

# Asks the core to end (it stops a running measurement first) and waits for it; kills it after the bound.
stop_core() {
  kill -TERM "$core_pid" 2> /dev/null || return 0
  if ! core_ends_within "$stop_wait_steps"; then
    echo "play: the core did not end after SIGTERM; killing it" >&2
    kill -KILL "$core_pid" 2> /dev/null || true
  fi
}

# Reaps the ended core; its exit code is the result. A code other than 0 is said with the core's words.
core_exit_code() {
  local code=0
  wait "$core_pid" || code=$?
  trap - EXIT
  if [ "$code" -ne 0 ]; then
    echo "play: the core ended with exit code $code; it said:" >&2
    sed 's/^/  /' "$log.err" >&2
    tail -n 5 "$log" | sed 's/^/  /' >&2
  fi
  return "$code"
}

echo "play: core $core (process $core_pid) on $data, GUI on $TVK_GUI_ADDRESS:$gui_port"
operator=0
/usr/bin/python3 "$here/gui_operator.py" --address "$TVK_GUI_ADDRESS" --port "$gui_port" \
  --seconds "$seconds" --core-pid "$core_pid" || operator=$?

if [ "$operator" -ne 0 ]; then
  echo "play: the operator ended with exit code $operator: a command failed, the core reported an error, or the play did not reach its end (named above)" >&2
  if core_runs; then
    echo "play: the core still runs; stopping it" >&2
    stop_core
  fi
  code=0
  core_exit_code || code=$?
  exit $((code != 0 ? code : operator))
fi

if ! core_ends_within "$quit_wait_steps"; then
  echo "play: the core did not quit after the operator's Quit; stopping it" >&2
  stop_core
  core_exit_code
  exit 1
fi
core_exit_code
