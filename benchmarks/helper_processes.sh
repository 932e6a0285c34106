# Sourced by the benchmark scripts: the processes a case starts (Xvfb, a
# screen changer) go into `helpers` and are stopped when the case ends, and
# whatever way the script ends.
helpers=()
# stop_processes PID... : ends each and waits for it.
stop_processes() {
  if (($#)); then
    kill "$@" 2>/dev/null || true
    wait "$@" 2>/dev/null || true
  fi
}
stop_helpers() {
  stop_processes "${helpers[@]}"
  helpers=()
}
trap 'exit 130' INT TERM
