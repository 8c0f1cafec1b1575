# The number of parallel jobs for the builds and the tests: TVK_JOBS when set, else one per processor, so
# that a machine shared with others can be spared. Sourced by test.sh and run.sh.
tvk_jobs() {
  local jobs=${TVK_JOBS:-$(nproc)}
  if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "jobs - TVK_JOBS is '$jobs', which is not a positive whole number of jobs" >&2
    return 1
  fi
  echo "$jobs"
}
