#!/usr/bin/env bash
# Records the same animated Xvfb screen with tovek-encoded-capture and with
# ffmpeg's x11grab feeding libx264 (same size, rate, bit rate and preset,
# zerolatency, no B-frames, keyframe interval 2 x FPS), one after the other,
# and prints for each: frames delivered per second against the rate asked
# for, the spread of the steps between presentation times, CPU seconds per
# second of video (the X server's share included) and peak memory, and how
# late a bare sleeping thread woke meanwhile (the machine's noise floor for
# the steps); then ours as ratios of ffmpeg's.
# Usage: benchmarks/capture_benchmark.sh [SECONDS]   (after scripts/setup.sh;
# BUILD_DIR names another build folder)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD_DIR:-build}
seconds=${1:-10}
work=$(mktemp -d)
ticks=$(getconf CLK_TCK)
. benchmarks/helper_processes.sh
trap 'stop_helpers; rm -rf "$work"' EXIT

# Waits up to SECONDS for FILE to hold something; fails otherwise.
wait_for_output() {
  local file=$1 deadline=$((SECONDS + $2))
  until [ -s "$file" ]; do
    if ((SECONDS >= deadline)); then
      echo "no output in $file within $2 s" >&2
      return 1
    fi
    sleep 0.05
  done
}

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# run_case WIDTH HEIGHT FPS BITRATE
run_case() {
  local width=$1 height=$2 fps=$3 bitrate=$4
  local preset; preset=$("$bin/benchmarks/tovek-x264-preset" "$width" "$height" "$fps")
  echo "== ${width} x ${height} at ${fps} fps, ${bitrate} b/s, preset ${preset}, ${seconds} s, load $(cut -d' ' -f1 /proc/loadavg)"

  exec 4< <(Xvfb -displayfd 1 -nolisten tcp -noreset -screen 0 "${width}x${height}x24" 2>/dev/null)
  local xvfb=$!
  helpers+=("$xvfb")
  local number
  if ! read -r -t 30 -u 4 number; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$number"
  "$bin/benchmarks/tovek-screen-animator" "$fps" &
  helpers+=($!)
  sleep 1

  # Ours: a take of SECONDS driven by stamped commands.
  local server0; server0=$(cpu_ticks "$xvfb")
  rm -f "$work/ours.transport"
  {
    # A parent says "go" once the program is ready: its first frame is out.
    # A program that dies first gets an end of input instead.
    wait_for_output "$work/ours.transport" 30 || exit 0
    echo "go $("$bin/tools/tovek-raw-clock-us")"
    # Sleeps for the take while it measures the machine's wake-up lateness.
    "$bin/benchmarks/tovek-wake-jitter" "$fps" "$seconds" > "$work/ours.jitter"
    echo "stop $("$bin/tools/tovek-raw-clock-us")"
  } | /usr/bin/time -f "%U %S %M" -o "$work/ours.time" \
      "$bin/encoded-capture/tovek-encoded-capture" --encoded-capture-v1 1 "$width" "$height" "$fps" \
      "$bitrate" --test-allow-unmatched-parent > "$work/ours.transport"
  local server1; server1=$(cpu_ticks "$xvfb")
  "$bin/tools/tovek-transport-to-h264" --pts < "$work/ours.transport" > "$work/ours.pts" 2>/dev/null || true

  # ffmpeg: the same screen, the same encoder settings.
  local server2; server2=$(cpu_ticks "$xvfb")
  "$bin/benchmarks/tovek-wake-jitter" "$fps" "$seconds" > "$work/ffmpeg.jitter" &
  local jitter=$!
  /usr/bin/time -f "%U %S %M" -o "$work/ffmpeg.time" \
    ffmpeg -nostdin -v error -y -f x11grab -draw_mouse 0 -framerate "$fps" -video_size "${width}x${height}" \
      -i "$DISPLAY" -t "$seconds" -c:v libx264 -preset "$preset" -tune zerolatency -bf 0 \
      -b:v "$bitrate" -g $((2 * fps)) -pix_fmt yuv420p -f matroska "$work/ffmpeg.mkv"
  local server3; server3=$(cpu_ticks "$xvfb")
  wait "$jitter"
  ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 "$work/ffmpeg.mkv" > "$work/ffmpeg.pts"

  stop_helpers

  local name user sys rss server
  for name in ours ffmpeg; do
    read -r user sys rss < "$work/$name.time"
    if [ "$name" = ours ]; then server=$((server1 - server0)); else server=$((server3 - server2)); fi
    local cpu; cpu=$(echo "scale=3; ($user + $sys + $server / $ticks) / $seconds" | bc)
    local stats; stats=$("$bin/benchmarks/tovek-pts-statistics" "$fps" < "$work/$name.pts" || true)
    printf '%-7s %s\n        CPU %s s per s of video (program %s + %s s, X server %s s), peak memory %s MiB\n        %s\n' \
      "$name" "$stats" "$cpu" "$user" "$sys" "$(echo "scale=2; $server / $ticks" | bc)" "$((rss / 1024))" \
      "$(cat "$work/$name.jitter")"
    eval "${name}_cpu=$cpu ${name}_rss=$rss ${name}_frames=$(wc -l < "$work/$name.pts")"
  done
  printf 'ours / ffmpeg: frames %s, CPU %s, peak memory %s\n\n' \
    "$(echo "scale=2; $ours_frames / $ffmpeg_frames" | bc)" \
    "$(echo "scale=2; $ours_cpu / $ffmpeg_cpu" | bc)" \
    "$(echo "scale=2; $ours_rss / $ffmpeg_rss" | bc)"
}

run_case 1920 1080 60 8000000
run_case 3840 2160 30 16000000
