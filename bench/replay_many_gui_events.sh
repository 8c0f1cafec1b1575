#!/usr/bin/env bash
# Replays in batch processing (/proc) a measurement whose GUI event file holds more events than the GUI event
# buffer has records (100,000), as a long run of this core leaves it: a copy of a recorded measurement gets a GUI
# event file of <events> Notes (100,001 by default), spread evenly over its steps, each record naming its place
# (its step with the domain TVK and its Distance), as the event processor writes them. The replay is to give every
# Note back in events.xml, on the step its record names, in the file's order.
#
# Usage: replay_many_gui_events.sh <TVK-Core> <measurement folder> [<events>]
# The measurement must hold enough steps for the run to have stored so many events: no ring of 400 steps may hold
# more than 100,000 of them (a run refuses an event that would give away one not stored yet, and stores an event in
# events.xml once its step leaves the ring), so at least <events> x 400 / 100,000 steps (401 for 100,001; a
# measurement of scripts/run.sh with SECONDS_TO_MEASURE=120 holds some 430). Its data folder (the folder above its
# data/) gives the replay its configuration. The measurement itself is never touched.
#
# Prints the replay's exit code, its wall time and the size of the GUI event file, then the result. Exits 0 when
# events.xml holds every Note where its record names it, 1 when it does not, 2 when the replay failed or the
# arguments are wrong. The copy is kept (and named) unless the result is right; TVK_KEEP_REPLAY_DATA=1 keeps it.
set -uo pipefail

usage() {
  echo "usage: replay_many_gui_events.sh <TVK-Core> <measurement folder> [<events>]" >&2
  exit 2
}

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  usage
fi
core=$(realpath -e "$1") || usage
measurement=$(realpath -e "$2") || usage
events=${3:-100001}
if [ ! -d "$measurement" ] || ! [[ "$events" =~ ^[0-9]+$ ]]; then
  usage
fi
name=$(basename "$measurement")
data_folder=$(realpath "$measurement/../..")
[ -f "$data_folder/postprocess/cfg_zav.xml" ] || {
  echo "replay_many_gui_events: $data_folder holds no postprocess/cfg_zav.xml" >&2
  exit 2
}
steps=$(( ($(stat -c %s "$measurement/Signal_ln.dat") - 8192) / 8 ))
if [ $(( events * 400 )) -gt $(( steps * 100000 )) ]; then
  echo "replay_many_gui_events: $steps steps are too few for a run to have stored $events events" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tvk-many-gui-events.XXXXXX")
mkdir -p "$work"/{log,data,temp,measurement,locks}
cp -r "$data_folder/postprocess" "$work/postprocess"
if [ -d "$data_folder/lib" ]; then cp -r "$data_folder/lib" "$work/lib"; else mkdir "$work/lib"; fi
cp -r "$measurement" "$work/data/$name"
copy=$work/data/$name

# The GUI event file anew behind its head: record k is Note k on step k x steps / events, at that step's start.
python3 - "$copy/Channel_TVK_GUI01_event_000.dat" "$events" "$steps" <<'EOF' || exit 2
import sys
path, events, steps = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(path, 'rb') as stored:
    head = stored.read(8192)
with open(path, 'wb') as file:
    file.write(head)
    for k in range(events):
        step = k * steps // events
        metres = step * 0.25
        text = ('<Event>\r\n<Symbol>Note</Symbol><Origin>2</Origin><Description>note %d</Description>'
                '<Distance Symbol="ln" Unit="">%r</Distance><Location Symbol="km" Unit="" Group="TVK">%r</Location>'
                '<SampleIndex Group="TVK">%d</SampleIndex><Level>0</Level><Visibility>1</Visibility>'
                '<Using>0</Using>\r\n</Event>\r\n' % (k, metres, metres, step)).encode()
        file.write(text + b'\0' * (8192 - len(text)))
EOF

start=$(date +%s.%N)
code=0
TVK_LOCK_DIR="$work/locks" "$core" /proc "/input:$name" "/appdata_path:$work" < /dev/null > "$work/replay.log" 2>&1 ||
  code=$?
end=$(date +%s.%N)
printf 'replay_many_gui_events: %d Notes on %d steps, GUI event file of %d bytes: exit code %d, %s s\n' \
  "$events" "$steps" "$(stat -c %s "$copy/Channel_TVK_GUI01_event_000.dat")" "$code" \
  "$(awk -v start="$start" -v end="$end" 'BEGIN { printf "%.3f", end - start }')"
if [ "$code" -ne 0 ]; then
  echo "replay_many_gui_events: the replay failed; its last words ($work/replay.log):" >&2
  tail -n 10 "$work/replay.log" | sed 's/^/  /' >&2
  exit 2
fi

# Every Note in events.xml, in the file's order, on its record's step.
python3 - "$copy/events.xml" "$events" "$steps" <<'EOF'
import sys
import xml.etree.ElementTree as tree
path, events, steps = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
notes = [e for e in tree.parse(path).getroot().find('EventList') if e.findtext('Symbol') == 'Note']
wrong = [k for k, note in enumerate(notes)
         if note.findtext('Description') != 'note %d' % k or note.findtext('SampleIndex') != str(k * steps // events)]
print('replay_many_gui_events: events.xml holds %d of the %d Notes%s' %
      (len(notes), events, '' if not wrong else ', %d of them elsewhere or out of order (the first: %d)' %
       (len(wrong), wrong[0])))
sys.exit(0 if len(notes) == events and not wrong else 1)
EOF
result=$?
if [ "$result" -eq 0 ] && [ -z "${TVK_KEEP_REPLAY_DATA:-}" ]; then
  rm -rf "$work"
else
  echo "replay_many_gui_events: the copy is kept in $work"
fi
exit $result
