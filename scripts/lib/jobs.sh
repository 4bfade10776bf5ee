# Sourced by the scripts that build: the number of parallel jobs, from KV_JOBS when it is
# set (a shared or small machine), else one per core.
kv_jobs() {
  local jobs=${KV_JOBS:-}
  if [ -z "$jobs" ]; then
    nproc
  elif [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
    echo "$jobs"
  else
    echo "KV_JOBS=\"$jobs\" is not a positive whole number of jobs" >&2
    return 2
  fi
}
