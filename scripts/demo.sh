#!/usr/bin/env bash
# The main job on a fresh machine: installs and builds, then records a few
# seconds of a private virtual screen with something moving on it into an MP4
# file with tovek-record (pausing it once), prints what ffprobe says of the
# file, and reads the text of a rendered image.
#
#   scripts/demo.sh          record a private Xvfb (no desktop needed)
#   scripts/demo.sh --live   record your own session ($DISPLAY) until Ctrl-C
#
# BUILD_DIR (default build) and DEMO_OUTPUT (default demo-output) are honoured.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
BUILD_DIR=$build scripts/setup.sh >/dev/null
out=${DEMO_OUTPUT:-demo-output}
mkdir -p "$out"
# The recorder finds the capture helper beside itself in the build's bin/.
record="$build/bin/tovek-record"

summary() {
  echo "Video: $1"
  echo "ffprobe says:"
  ffprobe -v error -count_packets -show_entries \
    stream=codec_name,profile,width,height,time_base,nb_read_packets:format=format_name,duration,size \
    -of default=noprint_wrappers=1 "$1" | sed 's/^/  /'
}

if [ "${1:-}" = --live ]; then
  if [ -z "${DISPLAY:-}" ]; then
    echo "--live records your own X session, and DISPLAY is not set" >&2
    exit 1
  fi
  echo "Recording $DISPLAY into $out/live.mp4: space pauses and resumes, Ctrl-C stops"
  status=0
  "$record" "$out/live.mp4" || status=$?
  [ -s "$out/live.mp4" ] && summary "$out/live.mp4"
  exit "$status"
fi

xvfb_pid= recorder_pid=
movers=()
cleanup() {
  for pid in "${movers[@]}" $recorder_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT

# A private X server; -displayfd tells which display it took, once it is up.
exec 3< <(exec Xvfb -displayfd 1 -nolisten tcp -noreset -screen 0 1280x720x24 2>/dev/null)
xvfb_pid=$!
if ! read -r -t 15 -u 3 display_number; then
  echo "Xvfb did not come up within 15 s" >&2
  exit 1
fi
export DISPLAY=":$display_number"

# Something to look at: a changing background and a window that moves.
xsetroot -solid '#204060'
xmessage -geometry 420x120+40+40 -title mover "tovek-record demo: this window moves" 2>/dev/null &
movers+=($!)
(
  x=40
  while sleep 0.05; do
    x=$(( (x + 12) % 800 ))
    xdotool search --name mover windowmove %@ "$x" $(( 200 + x / 4 )) 2>/dev/null || true
  done
) &
movers+=($!)
(
  colours=('#204060' '#206040' '#602040' '#404020')
  i=0
  while sleep 0.7; do
    xsetroot -solid "${colours[i++ % 4]}"
  done
) &
movers+=($!)

take="$out/take.mp4"
rm -f "$take"
echo "Recording display 1 of $DISPLAY (1280 x 720, 30 fps) for 4 s of video, paused for 1 s after 2 s"
"$record" --duration 4 "$take" &
recorder_pid=$!

# The file appears with the first frame; tovek-record gives up by itself when
# the helper dies or never sees a picture, so this wait ends either way.
until [ -s "$take" ]; do
  if ! kill -0 "$recorder_pid" 2>/dev/null; then
    status=0
    wait "$recorder_pid" || status=$?
    echo "tovek-record ended before recording (status $status)" >&2
    exit 1
  fi
  sleep 0.05
done
sleep 2
kill -USR1 "$recorder_pid"  # pause
sleep 1
kill -USR1 "$recorder_pid"  # resume
status=0
wait "$recorder_pid" || status=$?
recorder_pid=
if [ "$status" -ne 0 ]; then
  echo "tovek-record failed with status $status" >&2
  exit 1
fi
summary "$take"

echo
echo "Reading the text of a rendered image:"
BUILD_DIR=$build scripts/demo-recognition.sh
