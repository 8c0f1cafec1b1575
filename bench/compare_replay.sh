#!/usr/bin/env bash
# Proves that a change of the core alters no stored byte: replays one recorded measurement in batch
# processing (/proc) with each of two TVK-Core binaries, each on its own copy, and compares every file the
# two replays leave, byte for byte. header.xml alone may differ, and only in times and versions (attributes
# and elements whose names end in Time, Date, Version or Timestamp, such as ProcSW's version and date).
#
# Usage: compare_replay.sh <TVK-Core A> <TVK-Core B> <measurement folder> [<data folder>]
# The data folder gives the replays their configuration (postprocess/) and lib/; by default the measurement's
# own data folder (the folder above its data/) when it holds postprocess/cfg_zav.xml, else the shipped
# data/default. The measurement itself is never touched.
#
# Prints each replay's exit code and wall time, then the result. Exits 0 when the replays left the same
# files, 1 when they differ, 2 when a replay failed or the arguments are wrong. The copies are kept (and
# named) unless the result is the same; TVK_KEEP_COMPARE_DATA=1 keeps them always.
set -uo pipefail

usage() {
  echo "usage: compare_replay.sh <TVK-Core A> <TVK-Core B> <measurement folder> [<data folder>]" >&2
  exit 2
}

if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  usage
fi
core_a=$(realpath -e "$1") || usage
core_b=$(realpath -e "$2") || usage
measurement=$(realpath -e "$3") || usage
[ -d "$measurement" ] || usage
name=$(basename "$measurement")
repository=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -eq 4 ]; then
  data_folder=$(realpath -e "$4") || usage
elif [ -f "$measurement/../../postprocess/cfg_zav.xml" ]; then
  data_folder=$(realpath "$measurement/../..")
else
  data_folder=$repository/data/default
fi
[ -f "$data_folder/postprocess/cfg_zav.xml" ] || {
  echo "compare_replay: $data_folder holds no postprocess/cfg_zav.xml" >&2
  exit 2
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tvk-compare-replay.XXXXXX")
keep=${TVK_KEEP_COMPARE_DATA:-}

# A data folder of its own for one replay: the configuration and lib/ of the given data folder, empty log/,
# temp/ and measurement/, and a copy of the measurement in data/. Its own lock folder lets it run beside any
# other batch processor on the machine.
make_copy() {
  local root=$1
  mkdir -p "$root"/{log,data,temp,measurement,locks}
  cp -r "$data_folder/postprocess" "$root/postprocess"
  if [ -d "$data_folder/lib" ]; then cp -r "$data_folder/lib" "$root/lib"; else mkdir "$root/lib"; fi
  cp -r "$measurement" "$root/data/$name"
}

# Replays the copy's measurement; prints the exit code and the wall time; false when the replay failed.
replay() {
  local core=$1 root=$2 start end code=0
  start=$(date +%s.%N)
  TVK_LOCK_DIR="$root/locks" "$core" /proc "/input:$name" "/appdata_path:$root" < /dev/null \
    > "$root/replay.log" 2>&1 || code=$?
  end=$(date +%s.%N)
  printf 'compare_replay: %s: exit code %d, %s s\n' "$core" "$code" \
    "$(awk -v start="$start" -v end="$end" 'BEGIN { printf "%.3f", end - start }')"
  if [ "$code" -ne 0 ]; then
    echo "compare_replay: the replay failed; its last words ($root/replay.log):" >&2
    tail -n 10 "$root/replay.log" | sed 's/^/  /' >&2
    return 1
  fi
}

# header.xml with every time and version masked: the only differences a replay by another build may leave.
masked_header() {
  sed -E \
    -e 's/([A-Za-z]*([Tt]ime|[Dd]ate|[Vv]ersion|[Tt]imestamp))="[^"]*"/\1="*"/g' \
    -e 's#(<([A-Za-z]*(Time|Date|Version|Timestamp))( [^>]*)?>)[^<]*(</\2>)#\1*\5#g' \
    "$1"
}

# The files of a replayed measurement, as paths inside it, sorted.
listing() {
  (cd "$1" && find . -type f -printf '%P\n' | sort)
}

for side in a b; do
  make_copy "$work/$side"
done
replayed=1
replay "$core_a" "$work/a" || replayed=0
replay "$core_b" "$work/b" || replayed=0
if [ "$replayed" -eq 0 ]; then
  echo "compare_replay: FAILED: a replay did not end with 0; the copies are in $work"
  exit 2
fi

a=$work/a/data/$name
b=$work/b/data/$name
differences=0
same_files=0
header_note=""
only=$(diff <(listing "$a") <(listing "$b") | grep '^[<>]' || true)
if [ -n "$only" ]; then
  echo "compare_replay: the replays left different files (< only A, > only B):"
  printf '%s\n' "$only" | sed 's/^/  /'
  differences=$((differences + 1))
fi
while IFS= read -r file; do
  [ -f "$b/$file" ] || continue
  if cmp -s "$a/$file" "$b/$file"; then
    same_files=$((same_files + 1))
  elif [ "$(basename "$file")" = header.xml ] &&
    cmp -s <(masked_header "$a/$file") <(masked_header "$b/$file"); then
    same_files=$((same_files + 1))
    header_note=" (header.xml differs only in times and versions)"
    echo "compare_replay: $file differs only in times and versions:"
    diff "$a/$file" "$b/$file" | grep '^[<>]' | head -n 10 | sed 's/^/  /'
  else
    differences=$((differences + 1))
    echo "compare_replay: $file differs (first at $(cmp "$a/$file" "$b/$file" 2>&1 | sed -n 's/.* differ: //p'))"
  fi
done < <(listing "$a")

if [ "$differences" -eq 0 ]; then
  echo "compare_replay: SAME: all $same_files files of $name are byte for byte the same$header_note"
  if [ -n "$keep" ]; then
    echo "compare_replay: the copies are in $work"
  else
    rm -rf "$work"
  fi
  exit 0
fi
echo "compare_replay: DIFFERENT: $differences difference(s) in $name; the copies are in $work"
exit 1
