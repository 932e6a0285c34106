#!/usr/bin/env bash
# Runs the X11 capture benchmark under private Xvfb servers at 1920x1080/60
# and 3840x2160/30 while the screen changes all the time (every sample must
# then carry a picture), and once at 1080p on a still screen.
# Usage: benchmarks/x11_capture_benchmark.sh [BENCHMARK]   (BUILD_DIR names
# another build folder)
set -euo pipefail
bench=${1:-${BUILD_DIR:-build}/bin/x11_capture_benchmark}
. "$(dirname "$0")/helper_processes.sh"
trap stop_helpers EXIT

run() {  # WIDTH HEIGHT FPS CHANGING
  local fdfile; fdfile=$(mktemp)
  Xvfb -displayfd 4 -nolisten tcp -screen 0 "${1}x${2}x24" 4>"$fdfile" >/dev/null 2>&1 &
  helpers+=($!)
  for _ in $(seq 300); do [ -s "$fdfile" ] && break; sleep 0.05; done
  if ! [ -s "$fdfile" ]; then
    echo "Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$(cat "$fdfile")"
  rm -f "$fdfile"
  if [ "$4" = yes ]; then
    # Repaints the whole root window back to back.
    (while :; do xsetroot -solid red; xsetroot -solid blue; done) >/dev/null 2>&1 &
    helpers+=($!)
  fi
  "$bench" "$1" "$2" "$3" 5 || true
  stop_helpers
}

echo "changing screen:"
run 1920 1080 60 yes
run 3840 2160 30 yes
echo "still screen:"
run 1920 1080 60 no
