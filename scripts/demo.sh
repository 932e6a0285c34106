#!/usr/bin/env bash
# The main job on a fresh machine: installs and builds, then records a few
# seconds of a private virtual screen with something moving on it (with a
# pause in the middle) into a video file, and reads the text of a rendered
# image.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh >/dev/null
bin=build
out=${DEMO_OUTPUT:-demo-output}
mkdir -p "$out"

# A private X server; -displayfd tells which display it took.
exec 3< <(Xvfb -displayfd 1 -nolisten tcp -noreset -screen 0 1280x720x24 2>/dev/null)
xvfb_pid=$!
read -r -u 3 display_number
export DISPLAY=":$display_number"
movers=()
cleanup() {
  kill "${movers[@]}" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# Something to look at: a changing background and a window that moves.
xsetroot -solid '#204060'
xmessage -geometry 420x120+40+40 -title mover "tovek-encoded-capture demo: this window moves" 2>/dev/null &
movers+=($!)
sleep 0.5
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

now() { "$bin/tools/tovek-raw-clock-us"; }
echo "Recording display 1 of $DISPLAY at 1280 x 720, 30 fps: 2 s, a 1 s pause, then 2 s more"
rm -f "$out/take.transport"
{
  # "go" once the program is ready: its first frame is out.
  until [ -s "$out/take.transport" ]; do sleep 0.05; done
  echo "go $(now)"
  sleep 2
  echo "pause $(now)"
  sleep 1
  echo "resume $(now)"
  sleep 2
  echo "stop $(now)"
} | "$bin/encoded-capture/tovek-encoded-capture" --encoded-capture-v1 1 1280 720 30 4000000 \
      --test-allow-unmatched-parent > "$out/take.transport"

"$bin/tools/tovek-transport-to-h264" < "$out/take.transport" > "$out/take.h264"
ffmpeg -nostdin -v error -y -r 30 -i "$out/take.h264" -c copy "$out/take.mp4"
echo "Video: $out/take.mp4 (raw stream: $out/take.transport)"

echo
echo "Reading the text of a rendered image:"
scripts/demo-recognition.sh
