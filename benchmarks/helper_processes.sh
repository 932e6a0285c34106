# Sourced by the benchmark scripts: the processes a case starts (Xvfb, a
# screen changer) go into `helpers` and are stopped when the case ends, and
# whatever way the script ends.
helpers=()
stop_helpers() {
  if ((${#helpers[@]})); then
    kill "${helpers[@]}" 2>/dev/null || true
    wait "${helpers[@]}" 2>/dev/null || true
  fi
  helpers=()
}
trap 'exit 130' INT TERM
