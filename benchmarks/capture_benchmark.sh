#!/usr/bin/env bash
# Records realistic screen workloads with tovek-encoded-capture and with
# ffmpeg's x11grab feeding libx264 (zerolatency, no B-frames, the same bit
# rate, keyframe interval 2 x FPS; preset ultrafast and the preset ours uses,
# as tovek-x264-preset prints it), one after the other on one private Xvfb
# per size, and measures each recording through the programs' public
# interfaces only (ours: the transport on standard output; ffmpeg: its file).
#
# Workloads (each drawn by tovek-workload-content, every frame numbered by a
# block code in the top-left corner; see tests/support/workload_content.hpp):
#   idle         textured wallpaper and a clock changing once a second
#   term-lines   xterm printing a line every 150 ms (over the wallpaper; the
#                code beside it counts seconds)
#   term-scroll  xterm scrolling as fast as it can
#   video        a video-like window, a third of the screen each way, animated
#                at FPS; the rest of the screen static
#   full         full-screen animation (tovek-screen-animator's bars, drawn
#                the same way; flat colours, easy to compress)
#   pan          full-screen motion that is hard to compress: a grainy,
#                gradient texture panning 6 px right and 2 px down a frame
#
# Printed per workload and program:
#   CPU     CPU seconds per second of video: the program (user + system, all
#           its threads) plus the whole X server's CPU during the take. The
#           content clients (tovek-workload-content, xterm and its shell) are
#           not counted; the X server's share includes drawing their content,
#           which the "X alone" figure in each workload's heading measures
#           without a recorder.
#   X       the X server's part of CPU
#   rate%   bits delivered per second of video as % of the asked bit rate
#   ivl%    % of frame intervals carrying a packet: packets / (duration x FPS)
#   src%    % of the pictures the content client drew during the take (FPS a
#           second; one a second for idle and the terminals) whose index
#           appears in the recording: a recorder that repeats or drops
#           pictures scores less.
#           PSNR and SSIM below are per delivered frame, so they do not
#           penalise dropped frames; read them beside ivl% and src%
#   PSNR-Y  PSNR of the luma plane over the frames whose index reads, from
#           their mean squared error; SSIM-Y their mean luma SSIM. Each decoded
#           frame (ffmpeg to raw yuv420p) is compared with the reference frame
#           re-rendered from the index it shows (tovek-workload-quality,
#           computed in C++: BT.601 limited-range luma, SSIM as x264 and
#           ffmpeg's ssim filter compute it). The terminal workloads show the
#           index in a small window kept on top but have no reference: n/a.
#   unread  decoded frames whose index did not read (left out of the quality)
# then ours as ratios of ffmpeg ultrafast's and of ffmpeg at our preset
# (PSNR as a difference in dB). At 1920x1080@30 the pan workload is also
# recorded by ffmpeg at superfast, veryfast, faster and medium (quality per
# CPU second: the measure that picks the preset rule), and a loaded mode runs
# the idle and full workloads with two busy-looping processes of normal
# priority on the cores for the whole take, ours against ffmpeg at our preset.
#
# Usage: benchmarks/capture_benchmark.sh [options] [SECONDS]
#   --seconds S       length of each take (default 8)
#   --sizes LIST      comma-separated WIDTHxHEIGHT@FPS[:BITRATE] (default
#                     1920x1080@30; the full matrix is 1920x1080@30,
#                     1920x1080@60,3840x2160@30 at 6, 8 and 16 Mb/s)
#   --full            the full matrix, 10 s takes
#   --workloads LIST  comma-separated subset of the workloads above
#   --no-presets      skip the preset sweep
#   --no-loaded       skip the loaded mode
#   --keep DIR        keep the recordings and per-frame lists (decoded frame,
#                     index read, PSNR-Y, SSIM-Y) in DIR
#   --steps           under each row, the spread of the steps between
#                     presentation times (tovek-pts-statistics) and how late a
#                     bare thread sleeping on the frame grid woke meanwhile
#                     (tovek-wake-jitter: the machine's own scheduling noise)
# Needs scripts/setup.sh's packages (xvfb, ffmpeg, xterm, bc, time) and the
# targets tovek-encoded-capture tovek-x264-preset tovek-raw-clock-us
# tovek-transport-to-h264 tovek-workload-content tovek-workload-quality (and
# for --steps tovek-pts-statistics tovek-wake-jitter) in BUILD_DIR (default
# build): ninja -C build <targets>. The default run takes about 7 minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD_DIR:-build}/bin
seconds=8
sizes=1920x1080@30
workloads=idle,term-lines,term-scroll,video,full,pan
presets=1
loaded=1
keep=
steps=0
while (($#)); do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --full) sizes=1920x1080@30,1920x1080@60,3840x2160@30; seconds=10; shift ;;
    --workloads) workloads=$2; shift 2 ;;
    --no-presets) presets=0; shift ;;
    --no-loaded) loaded=0; shift ;;
    --keep) keep=$2; shift 2 ;;
    --steps) steps=1; shift ;;
    [0-9]*) seconds=$1; shift ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
for tool in tovek-encoded-capture tovek-x264-preset tovek-raw-clock-us \
    tovek-transport-to-h264 tovek-workload-content tovek-workload-quality; do
  [ -x "$bin/$tool" ] || { echo "missing $bin/$tool: build it first" >&2; exit 1; }
done
command -v xterm > /dev/null || { echo "xterm missing: run scripts/setup.sh" >&2; exit 1; }

work=$(mktemp -d)
[ -z "$keep" ] || mkdir -p "$keep"
ticks=$(getconf CLK_TCK)
. benchmarks/helper_processes.sh
# The current workload's processes: content client, terminal, busy loops.
workload_pids=()
stop_workload() {
  stop_processes "${workload_pids[@]}"
  workload_pids=()
}
trap 'stop_workload; stop_helpers; rm -rf "$work"' EXIT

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
calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }

# start_workload NAME: the content client, and the terminal of the terminal
# workloads; returns once their first picture is on the screen.
start_workload() {
  local mode=$1
  case $1 in term-*) mode=overlay ;; esac
  "$bin/tovek-workload-content" "$mode" "$fps" > "$work/content.out" &
  workload_pids+=($!)
  wait_for_output "$work/content.out" 30
  case $1 in
    term-lines | term-scroll)
      local loop
      if [ "$1" = term-lines ]; then
        loop='i=0; while :; do i=$((i+1)); echo "line $i $(date +%T.%N) the quick brown fox jumps over the lazy dog"; sleep 0.15; done'
      else
        loop='i=0; while :; do i=$((i+1)); echo "line $i: the quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ"; done'
      fi
      xterm -geometry "$(((width - 40) / 9))x$(((height - 80) / 18))+20+48" -fa 'DejaVu Sans Mono' -fs 11 \
        -e sh -c "$loop" 2>/dev/null &
      workload_pids+=($!)
      sleep 1.5
      ;;
    *) sleep 0.5 ;;
  esac
}

# x_alone: the X server's CPU seconds per second with the workload running and
# no recorder, over 2 s.
x_alone() {
  local x0; x0=$(cpu_ticks "$xvfb")
  sleep 2
  calc "($(cpu_ticks "$xvfb") - $x0) / $ticks / 2"
}

# take_ours NAME MODE: a take of SECONDS driven by stamped commands; sets the
# result variables below.
take_ours() {
  local name=$1 mode=$2
  rm -f "$work/$name.transport"
  local x0; x0=$(cpu_ticks "$xvfb")
  {
    # "go" once the program is ready (its first frame is out); a program that
    # dies first gets an end of input instead.
    wait_for_output "$work/$name.transport" 30 || exit 0
    echo "go $("$bin/tovek-raw-clock-us")"
    if ((steps)); then
      "$bin/tovek-wake-jitter" "$fps" "$seconds" > "$work/$name.jitter"
    else
      sleep "$seconds"
    fi
    echo "stop $("$bin/tovek-raw-clock-us")"
  } | /usr/bin/time -f "%U %S %M" -o "$work/$name.time" \
      "$bin/tovek-encoded-capture" --encoded-capture-v1 1 "$width" "$height" "$fps" \
      "$bitrate" --test-allow-unmatched-parent > "$work/$name.transport" || true
  local x1; x1=$(cpu_ticks "$xvfb")
  "$bin/tovek-transport-to-h264" < "$work/$name.transport" > "$work/$name.h264" 2> "$work/$name.summary" || true
  if ((steps)); then
    "$bin/tovek-transport-to-h264" --pts < "$work/$name.transport" > "$work/$name.pts" 2> /dev/null || true
  fi
  # "frames N, duration D ms, keyframes K, bytes B"
  local packets duration bytes
  packets=$(sed -n 's/^frames \([0-9]*\),.*/\1/p' "$work/$name.summary")
  duration=$(sed -n 's/.*duration \([0-9]*\) ms.*/\1/p' "$work/$name.summary")
  bytes=$(sed -n 's/.*bytes \([0-9]*\).*/\1/p' "$work/$name.summary")
  [ -n "$duration" ] || duration=$((seconds * 1000))
  rm -f "$work/$name.transport"
  measure "$name" "$mode" "$work/$name.h264" "${packets:-0}" "$(calc "$duration / 1000" 3)" "${bytes:-0}" $((x1 - x0))
}

# take_ffmpeg NAME MODE PRESET
take_ffmpeg() {
  local name=$1 mode=$2 preset=$3
  local x0; x0=$(cpu_ticks "$xvfb") jitter=
  if ((steps)); then
    "$bin/tovek-wake-jitter" "$fps" "$seconds" > "$work/$name.jitter" &
    jitter=$!
  fi
  /usr/bin/time -f "%U %S %M" -o "$work/$name.time" \
    ffmpeg -nostdin -v error -y -f x11grab -draw_mouse 0 -framerate "$fps" -video_size "${width}x${height}" \
      -i "$DISPLAY" -t "$seconds" -c:v libx264 -preset "$preset" -tune zerolatency -bf 0 \
      -b:v "$bitrate" -g $((2 * fps)) -pix_fmt yuv420p -f matroska "$work/$name.mkv" || true
  local x1; x1=$(cpu_ticks "$xvfb")
  if ((steps)); then
    wait "$jitter" || true
    ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 "$work/$name.mkv" > "$work/$name.pts"
  fi
  local sizes_; sizes_=$(ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 "$work/$name.mkv" \
    | awk '{n++; s += $1} END {print n + 0, s + 0}')
  measure "$name" "$mode" "$work/$name.mkv" ${sizes_% *} "$seconds" ${sizes_#* } $((x1 - x0))
}

# measure NAME MODE FILE PACKETS DURATION BYTES XTICKS: sets r_cpu r_x r_rate
# r_ivl r_psnr r_ssim r_unread r_frames.
measure() {
  local name=$1 mode=$2 file=$3 packets=$4 duration=$5 bytes=$6 xticks=$7
  local user sys rss
  [ -s "$work/$name.time" ] || echo "0 0 0" > "$work/$name.time"
  read -r user sys rss < <(tail -n1 "$work/$name.time")
  case $mode in term-*) mode=overlay ;; esac
  local list=/dev/null
  [ -z "$keep" ] || list="$keep/$label.$workload.$name.frames"
  local quality
  quality=$(ffmpeg -nostdin -v error -i "$file" -fps_mode passthrough -f rawvideo -pix_fmt yuv420p - \
    | "$bin/tovek-workload-quality" "$mode" "$width" "$height" --list "$list") || true
  [ -n "$quality" ] || quality="frames 0 readable 0 psnr_y n/a ssim_y n/a distinct 0"
  # "frames F readable R psnr_y P ssim_y S distinct D"
  set -- $quality
  r_frames=$2
  r_unread=$(($2 - $4))
  r_psnr=$6
  r_ssim=$8
  # Source pictures that reached the recording: distinct indices read, against
  # the pictures the content client drew meanwhile (one a second when idle and
  # beside terminals).
  local per_second=$fps
  case $mode in idle | overlay) per_second=1 ;; esac
  local drawn; drawn=$(calc "$duration * $per_second + 1" 3)
  r_src=$(calc "${10} / $drawn * 100" 1)
  r_cpu=$(calc "($user + $sys + $xticks / $ticks) / $duration")
  r_x=$(calc "$xticks / $ticks / $duration")
  r_rate=$(calc "$bytes * 8 / $duration / $bitrate * 100" 1)
  r_ivl=$(calc "$packets / ($duration * $fps) * 100" 1)
  r_mem=$((rss / 1024))
  r_detail=
  if ((steps)); then
    r_detail="    $("$bin/tovek-pts-statistics" "$fps" < "$work/$name.pts" || true)
    $(cat "$work/$name.jitter" 2>/dev/null || true)"
  fi
  if [ -n "$keep" ]; then mv "$file" "$keep/$label.$workload.$name.${file##*.}"; else rm -f "$file"; fi
}

row_header() {
  printf '  %-30s %6s %6s %7s %6s %6s %7s %7s %7s %8s\n' program CPU X rate% ivl% src% PSNR-Y SSIM-Y unread 'peak MiB'
}
# row LABEL: prints the last take's results and keeps them under LABEL.
declare -A result printed
row() {
  printed[$1]=$(printf '  %-30s %6s %6s %7s %6s %6s %7s %7s %7s %8s' "$1" "$r_cpu" "$r_x" "$r_rate" "$r_ivl" "$r_src" "$r_psnr" \
    "$r_ssim" "$r_unread/$r_frames" "$r_mem")
  echo "${printed[$1]}"
  [ -z "$r_detail" ] || echo "$r_detail"
  result[$1]="$r_cpu $r_rate $r_ivl $r_psnr $r_ssim $r_src"
}
# ratio A B: A's figures as ratios of B's (PSNR as A - B in dB).
ratio() {
  local a=(${result[$1]}) b=(${result[$2]})
  local psnr=n/a ssim=n/a
  [ "${a[3]}" = n/a ] || [ "${b[3]}" = n/a ] || psnr=$(awk "BEGIN { printf \"%+.2f dB\", ${a[3]} - ${b[3]} }")
  [ "${a[4]}" = n/a ] || [ "${b[4]}" = n/a ] || ssim=$(calc "${a[4]} / ${b[4]}" 4)
  printf '  %-46s CPU %s, rate %s, intervals %s, sources %s, PSNR-Y %s, SSIM-Y %s\n' "$1 / $2" \
    "$(calc "${a[0]} / ${b[0]}")" "$(calc "${a[1]} / ${b[1]}")" "$(calc "${a[2]} / ${b[2]}")" \
    "$(calc "${a[5]} / ${b[5]}")" "$psnr" "$ssim"
}

echo "capture benchmark: $(date -u '+%F %T UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)," \
  "binary $bin/tovek-encoded-capture, $seconds s takes"

for size in ${sizes//,/ }; do
  entry=${size%%:*}
  width=${entry%%x*}; rest=${entry#*x}; height=${rest%@*}; fps=${rest#*@}
  if [[ $size == *:* ]]; then bitrate=${size#*:}
  elif ((width * height > 1920 * 1080)); then bitrate=16000000
  elif ((fps > 30)); then bitrate=8000000
  else bitrate=6000000; fi
  preset=$("$bin/tovek-x264-preset" "$width" "$height" "$fps")
  label="${width}x${height}@${fps}"
  echo
  echo "=== $label, $bitrate b/s, our preset $preset, load average $(cut -d' ' -f1 /proc/loadavg)"

  exec 4< <(Xvfb -displayfd 1 -nolisten tcp -noreset -screen 0 "${width}x${height}x24" 2>/dev/null)
  xvfb=$!
  helpers+=("$xvfb")
  if ! read -r -t 30 -u 4 number; then
    echo "Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$number"

  programs=("ffmpeg ultrafast")
  [ "$preset" = ultrafast ] || programs+=("ffmpeg $preset")
  for workload in ${workloads//,/ }; do
    start_workload "$workload"
    echo "-- $workload (X alone $(x_alone) s/s, load average $(cut -d' ' -f1 /proc/loadavg))"
    row_header
    take_ours ours "$workload"; row "$workload ours"
    for program in "${programs[@]}"; do
      take_ffmpeg "ffmpeg-${program#* }" "$workload" "${program#* }"; row "$workload $program"
    done
    for program in "${programs[@]}"; do ratio "$workload ours" "$workload $program"; done
    if [ "$workload" = pan ] && [ "$label" = 1920x1080@30 ] && ((presets)); then
      echo "-- pan, ffmpeg at each preset, the same bit rate"
      row_header
      for p in ultrafast superfast veryfast faster medium; do
        if [ -z "${result[pan ffmpeg $p]:-}" ]; then
          take_ffmpeg "ffmpeg-$p" pan "$p"
          row "pan ffmpeg $p"
        else
          echo "${printed[pan ffmpeg $p]}"
        fi
      done
    fi
    if [[ $workload == idle || $workload == full ]] && [ "$label" = 1920x1080@30 ] && ((loaded)); then
      echo "-- $workload, loaded: two busy loops of normal priority during each take"
      row_header
      for take in ours "ffmpeg $preset"; do
        sh -c 'while :; do :; done' & workload_pids+=($!)
        sh -c 'while :; do :; done' & workload_pids+=($!)
        if [ "$take" = ours ]; then take_ours ours-loaded "$workload"
        else take_ffmpeg ffmpeg-loaded "$workload" "$preset"; fi
        kill "${workload_pids[-1]}" "${workload_pids[-2]}"
        wait "${workload_pids[-1]}" "${workload_pids[-2]}" 2>/dev/null || true
        unset 'workload_pids[-1]' 'workload_pids[-1]'
        row "$workload loaded $take"
      done
      ratio "$workload loaded ours" "$workload loaded ffmpeg $preset"
    fi
    stop_workload
  done
  stop_helpers
done
echo
echo "done: $(date -u '+%F %T UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
