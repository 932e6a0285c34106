#!/usr/bin/env bash
# The quality suite: records screen workloads with tovek-encoded-capture and
# with ffmpeg's x11grab feeding libx264 (zerolatency, no B-frames, the same
# bit rate, keyframe interval 2 x FPS) at several presets, one after the
# other on one private Xvfb per size, scores every decoded frame against its
# exact source, and measures each recording through the programs' public
# interfaces only (ours: the transport on standard output; ffmpeg: its file).
#
# Workloads, each drawn by tovek-workload-content with every frame numbered
# by a block code in the top-left corner (tests/support/workload_content.hpp),
# all scored:
#   idle      textured wallpaper and a clock changing once a second
#   typing    an editor, one glyph more every 2 frames at a cursor
#   scroll    a full screen of small black-on-white text scrolling 3 px a
#             frame, a 240 x 180 colour patch moving 12 px a frame over it,
#             back to the first page every 40 frames (a scene change)
#   switch    a page of text and a desktop with windows in turn, 1.5 s each
#   video     a video-like window, a third of the screen each way, animated
#             at FPS; the rest of the screen still
#   full      full-screen animation (tovek-screen-animator's bars)
#   pan       a grainy, gradient texture panning 6 px right and 2 px down a
#             frame, full screen
# and, for CPU only (no reference, so not scored), term-lines (xterm printing
# a line every 150 ms) and term-scroll (xterm scrolling flat out).
#
# Where a workload's scene cuts come evenly (scroll, switch), every take
# starts halfway between two, ours at its "go" and ffmpeg when it is started.
#
# A run is a workload at a size, frame rate and bit rate, named
# WORKLOAD@WIDTHxHEIGHT@FPS:RATE. The default matrix: every scored workload
# at 2, 4 and 8 Mb/s for 1920x1080@30 and at 8 Mb/s for 1920x1080@60; scroll,
# switch and full at 16 Mb/s for 3840x2160@30 (sizes above 1080p run only
# those three, of the workloads asked). Each run records ours, then ffmpeg at
# ultrafast, superfast and veryfast, and at faster when veryfast held real
# time.
#
# Printed per run and program:
#   CPU     CPU seconds per second of video: the program (user + system, all
#           its threads) plus the whole X server's CPU during the take. The
#           content clients are not counted; the X server's share includes
#           drawing their content, which the "X alone" figure in each
#           workload's heading measures without a recorder.
#   X       the X server's part of CPU
#   rate%   bits delivered per second of video as % of the asked bit rate
#   ivl%    % of frame intervals carrying a packet: packets / (duration x FPS)
#   src%    % of the pictures the content client drew during the take (FPS a
#           second; one a second for idle and the terminals) whose index
#           appears in the recording
#   PSNR    luma PSNR over the frames whose index reads, from their mean
#           squared error, each decoded frame against the reference frame
#           re-rendered from the index it shows (tovek-workload-quality)
#   p5      the 5th-percentile frame PSNR; <25 frames under 25 dB
#   SSIM    mean luma SSIM
#   jump    the worst frame after the fifth following a scene change (scroll's
#           loop, switch's change of screen, pan's wrap), in dB against the
#           run's median frame
#   keys    keyframes (not at a scene change) whose own and next 4 frames
#           stay within 3 dB of the mean of the 5 before, of those judged
#   unread  decoded frames whose index did not read (left out of the quality)
# PSNR, p5 and SSIM are per delivered frame: read them beside ivl% and src%.
# The reference is converted as ours converts (libyuv); ffmpeg converts with
# swscale, which puts some colours one level lower (the editor's ground: Y
# 230 against 231), so ffmpeg's PSNR tops out near 48.5 dB on typing even
# losslessly; under 40 dB the difference is half a dB at most.
# Then per run, the slowest ffmpeg preset that held real time (>= 95 % of
# intervals) and ours against it: PSNR and p5 differences, CPU ratio; and
# ours' CPU as a ratio of each ffmpeg take's.
#
# Tuning and judging: runs whose name matches one of the --groups patterns
# form the tuning group, all others the held-out group; at the end each
# group's runs and totals print separately. Rules are chosen on the tuning
# group and kept only if the held-out group does not lose.
#
# A loaded mode runs idle and full at 1920x1080@30 (its first rate) with two
# busy-looping processes of normal priority on the cores for the whole take,
# ours against ffmpeg at our preset (tovek-x264-preset).
#
# Usage: benchmarks/capture_benchmark.sh [options] [SECONDS]
#   --seconds S       length of each take (default 10)
#   --configs LIST    comma-separated WIDTHxHEIGHT@FPS:RATE, RATE in b/s with
#                     an optional k or M (default the matrix above)
#   --sizes LIST      with --rates: every WIDTHxHEIGHT@FPS at every rate
#   --rates LIST      with --sizes (default 4M)
#   --workloads LIST  comma-separated subset of the workloads above
#   --presets LIST    ffmpeg presets, fastest first (default
#                     ultrafast,superfast,veryfast; faster follows veryfast
#                     when veryfast holds real time); none for ours alone,
#                     to compare builds of ours take by take
#   --groups PATTERNS comma-separated shell patterns on run names that form
#                     the tuning group (default
#                     scroll@1920x1080@30:4M,pan@1920x1080@30:4M; "none" for
#                     a single group)
#   --no-loaded       skip the loaded mode
#   --keep DIR        keep the recordings and per-frame lists (decoded frame,
#                     index read, PSNR-Y, SSIM-Y) in DIR
#   --steps           under each row, the spread of the steps between
#                     presentation times (tovek-pts-statistics) and how late a
#                     bare thread sleeping on the frame grid woke meanwhile
#                     (tovek-wake-jitter: the machine's own scheduling noise)
# Example, the tuning group alone in short takes:
#   benchmarks/capture_benchmark.sh --sizes 1920x1080@30 --rates 4M \
#     --workloads scroll,pan --no-loaded 5
# Needs scripts/setup.sh's packages (xvfb, ffmpeg, xterm, bc, time) and the
# targets tovek-encoded-capture tovek-x264-preset tovek-raw-clock-us
# tovek-transport-to-h264 tovek-workload-content tovek-workload-quality (and
# for --steps tovek-pts-statistics tovek-wake-jitter) in BUILD_DIR (default
# build): ninja -C build <targets>. The whole matrix takes about 1 hour 30
# minutes on two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD_DIR:-build}/bin
seconds=10
configs=1920x1080@30:2M,1920x1080@30:4M,1920x1080@30:8M,1920x1080@60:8M,3840x2160@30:16M
sizes=
rates=4M
workloads=idle,typing,scroll,switch,video,full,pan
big_workloads=" scroll switch full "
presets=ultrafast,superfast,veryfast
tuning=scroll@1920x1080@30:4M,pan@1920x1080@30:4M
loaded=1
keep=
steps=0
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
while (($#)); do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --configs) configs=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --rates) rates=$2; shift 2 ;;
    --workloads) workloads=$2; shift 2 ;;
    --presets) presets=$2; shift 2 ;;
    --groups) tuning=$2; shift 2 ;;
    --no-loaded) loaded=0; shift ;;
    --keep) keep=$2; shift 2 ;;
    --steps) steps=1; shift ;;
    [0-9]*) seconds=$1; shift ;;
    *) usage ;;
  esac
done
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then echo "bad take length: $seconds" >&2; exit 2; fi
if [ -n "$sizes" ]; then
  configs=
  for size in ${sizes//,/ }; do
    for rate in ${rates//,/ }; do configs+=${configs:+,}$size:$rate; done
  done
fi
for workload in ${workloads//,/ }; do
  case $workload in idle | typing | scroll | switch | video | full | pan | term-lines | term-scroll) ;;
    *) echo "unknown workload: $workload" >&2; exit 2 ;;
  esac
done
# "WIDTHxHEIGHT@FPS:RATE" checked; RATE to b/s.
bits_per_second() {
  case $1 in
    *[kK]) echo $((${1%?} * 1000)) ;;
    *M) echo $((${1%?} * 1000000)) ;;
    *) echo "$1" ;;
  esac
}
for config in ${configs//,/ }; do
  [[ $config =~ ^[0-9]+x[0-9]+@[0-9]+:[0-9]+[kKM]?$ ]] || { echo "bad configuration: $config" >&2; exit 2; }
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
calc() { awk "BEGIN { printf \"%.${2:-2}f\", ($1) }"; }
is_number() { [[ $1 =~ ^[-+]?[0-9.]+$ ]]; }

# start_workload NAME: the content client, and the terminal of the terminal
# workloads; returns once their first picture is on the screen.
start_workload() {
  local mode=$1
  case $1 in term-*) mode=overlay ;; esac
  # Gone first: the client truncates it only once it runs, and the last
  # workload's line would do for its own.
  rm -f "$work/content.out"
  "$bin/tovek-workload-content" "$mode" "$fps" > "$work/content.out" &
  workload_pids+=($!)
  wait_for_output "$work/content.out" 60
  read -r _ content_start scene_period < "$work/content.out"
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

# await_mid_scene: returns when the content is halfway between two scene
# cuts, so that every take starts at the same point of them. Each take's
# first picture is a keyframe; started a picture or two before a cut, as the
# fixed delays before a workload's first take put it, the take spent it on a
# picture shown once and could not pay for the cut's (dense scrolling text:
# 28 dB where the same build otherwise made 35), while another program's take
# started elsewhere. ffmpeg's first frame comes its start-up time later.
await_mid_scene() {
  ((scene_period > 0)) || return 0
  local now frame target
  now=$("$bin/tovek-raw-clock-us")
  frame=$(((now - content_start) * fps / 1000000 + 1))
  frame=$((frame + (scene_period / 2 - frame % scene_period + scene_period) % scene_period))
  # Half a frame in, once the content has drawn it.
  target=$((content_start + frame * 1000000 / fps + 500000 / fps))
  sleep "$(calc "($target - $now) / 1000000" 6)"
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
    await_mid_scene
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
  await_mid_scene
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

# measure NAME MODE FILE PACKETS DURATION BYTES XTICKS: sets the r_* results.
measure() {
  local name=$1 mode=$2 file=$3 packets=$4 duration=$5 bytes=$6 xticks=$7
  local user sys rss
  [ -s "$work/$name.time" ] || echo "0 0 0" > "$work/$name.time"
  read -r user sys rss < <(tail -n1 "$work/$name.time")
  case $mode in term-*) mode=overlay ;; esac
  local list=/dev/null
  [ -z "$keep" ] || list="$keep/$run.$name.frames"
  # Decoded frames and packets are one to one (no B-frames), so packet
  # ordinals name the decoded keyframes.
  ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 "$file" 2>/dev/null \
    | awk '/K/ {print NR - 1}' > "$work/$name.keys" || true
  local quality
  quality=$(ffmpeg -nostdin -v error -i "$file" -fps_mode passthrough -f rawvideo -pix_fmt yuv420p - \
    | "$bin/tovek-workload-quality" "$mode" "$width" "$height" --fps "$fps" --list "$list" \
        --keyframes "$work/$name.keys") || true
  [ -n "$quality" ] || quality="frames=0 readable=0 psnr_y=n/a ssim_y=n/a distinct=0"
  local -A q=([psnr_p5]=n/a [under25]=n/a [jump_worst]=n/a [keys_within]=n/a)
  local pair
  for pair in $quality; do q[${pair%%=*}]=${pair#*=}; done
  r_frames=${q[frames]}
  r_unread=$((q[frames] - q[readable]))
  r_psnr=${q[psnr_y]}
  r_ssim=${q[ssim_y]}
  r_p5=${q[psnr_p5]}
  r_under=${q[under25]}
  r_jump=${q[jump_worst]}
  r_keys=${q[keys_within]}
  [ "${q[jumps]:-0}" != 0 ] || r_jump=-
  # Source pictures that reached the recording: distinct indices read, against
  # the pictures the content client drew meanwhile (one a second when idle and
  # beside terminals).
  local per_second=$fps
  case $mode in idle | overlay) per_second=1 ;; esac
  local drawn; drawn=$(calc "$duration * $per_second + 1" 3)
  r_src=$(calc "${q[distinct]} / $drawn * 100" 1)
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
  if [ -n "$keep" ]; then mv "$file" "$keep/$run.$name.${file##*.}"; else rm -f "$file"; fi
}

row_format='  %-17s %5s %5s %6s %6s %6s %6s %6s %4s %6s %6s %5s %7s %5s\n'
row_header() {
  # shellcheck disable=SC2059
  printf "$row_format" program CPU X rate% ivl% src% PSNR p5 '<25' SSIM jump keys unread MiB
}
# row RUN PROGRAM: prints the last take's results and keeps them.
declare -A result
row() {
  # shellcheck disable=SC2059
  printf "$row_format" "$2" "$r_cpu" "$r_x" "$r_rate" "$r_ivl" "$r_src" "$r_psnr" "$r_p5" "$r_under" "$r_ssim" \
    "$r_jump" "$r_keys" "$r_unread/$r_frames" "$r_mem"
  [ -z "$r_detail" ] || echo "$r_detail"
  result[$1|$2]="$r_cpu $r_rate $r_ivl $r_psnr $r_p5 $r_under $r_jump $r_keys"
}
# field RUN PROGRAM N: the Nth figure kept by row (0 CPU, 1 rate%, 2 ivl%,
# 3 PSNR, 4 p5, 5 <25, 6 jump, 7 keys).
field() {
  local figures
  read -ra figures <<< "${result[$1|$2]}"
  echo "${figures[$3]}"
}
difference() { if is_number "$1" && is_number "$2"; then calc "$1 - $2" | sed 's/^[0-9]/+&/'; else echo n/a; fi; }
quotient() { if is_number "$1" && is_number "$2" && [ "$(calc "$2 > 0" 0)" = 1 ]; then calc "$1 / $2" 3; else echo n/a; fi; }

# verdict RUN PRESETS...: the slowest of the presets taken (fastest first)
# that held real time, and ours against it; kept for the group summaries.
declare -A reference
runs=()
verdict() {
  local run=$1 chosen='' held='' p
  shift
  for p in "$@"; do
    if [ "$(calc "$(field "$run" "ffmpeg $p" 2) >= 95" 0)" = 1 ]; then chosen=$p; fi
  done
  if [ -n "$chosen" ]; then
    held="slowest ffmpeg preset holding real time (>= 95 % intervals): $chosen"
  else
    chosen=$1
    held="no ffmpeg preset held real time; against the fastest, $chosen"
  fi
  reference[$run]=$chosen
  runs+=("$run")
  local ref="ffmpeg $chosen"
  echo "  $held; ours - it: PSNR $(difference "$(field "$run" ours 3)" "$(field "$run" "$ref" 3)") dB," \
    "p5 $(difference "$(field "$run" ours 4)" "$(field "$run" "$ref" 4)") dB," \
    "CPU x $(quotient "$(field "$run" ours 0)" "$(field "$run" "$ref" 0)")"
  local ratios=
  for p in "$@"; do ratios+=" $p $(quotient "$(field "$run" ours 0)" "$(field "$run" "ffmpeg $p" 0)"),"; done
  echo "  ours' CPU as a ratio of ffmpeg's:${ratios%,}"
}

# in_tuning RUN: whether RUN matches one of the tuning patterns.
in_tuning() {
  [ "$tuning" != none ] || return 1
  local pattern
  for pattern in ${tuning//,/ }; do
    # shellcheck disable=SC2053
    [[ $1 == $pattern ]] && return 0
  done
  return 1
}

# group_summary TITLE RUNS...: one line a run and the totals.
group_summary() {
  local title=$1
  shift
  echo
  echo "=== $title: $# runs"
  (($#)) || return 0
  printf '  %-28s %-10s %6s %6s %4s %6s %6s %6s %6s %6s %7s %7s %6s %6s\n' run reference PSNR p5 '<25' rate% ivl% CPU \
    ref-PSNR ref-p5 'd PSNR' 'd p5' 'CPU x' jump
  local run won=0 d_psnr d_p5 ratio sum_psnr=0 sum_p5=0 sum_log=0 counted=0 worst_psnr='' worst_p5='' worst_run='' worst_p5_run=''
  for run in "$@"; do
    local ref="ffmpeg ${reference[$run]}"
    d_psnr=$(difference "$(field "$run" ours 3)" "$(field "$run" "$ref" 3)")
    d_p5=$(difference "$(field "$run" ours 4)" "$(field "$run" "$ref" 4)")
    ratio=$(quotient "$(field "$run" ours 0)" "$(field "$run" "$ref" 0)")
    printf '  %-28s %-10s %6s %6s %4s %6s %6s %6s %6s %6s %7s %7s %6s %6s\n' "$run" "${reference[$run]}" \
      "$(field "$run" ours 3)" "$(field "$run" ours 4)" "$(field "$run" ours 5)" "$(field "$run" ours 1)" \
      "$(field "$run" ours 2)" "$(field "$run" ours 0)" "$(field "$run" "$ref" 3)" "$(field "$run" "$ref" 4)" \
      "$d_psnr" "$d_p5" "$ratio" "$(field "$run" ours 6)"
    if is_number "$d_psnr" && is_number "$d_p5" && is_number "$ratio"; then
      counted=$((counted + 1))
      [ "$(calc "$d_psnr >= 0 && $d_p5 >= 0 && $ratio <= 1" 0)" = 0 ] || won=$((won + 1))
      sum_psnr=$(calc "$sum_psnr + $d_psnr")
      sum_p5=$(calc "$sum_p5 + $d_p5")
      sum_log=$(calc "$sum_log + log($ratio)" 6)
      if [ -z "$worst_psnr" ] || [ "$(calc "$d_psnr < $worst_psnr" 0)" = 1 ]; then worst_psnr=$d_psnr; worst_run=$run; fi
      if [ -z "$worst_p5" ] || [ "$(calc "$d_p5 < $worst_p5" 0)" = 1 ]; then worst_p5=$d_p5; worst_p5_run=$run; fi
    fi
  done
  ((counted)) || return 0
  echo "  ours >= the reference on PSNR and p5 at no more CPU: $won of $counted runs"
  echo "  PSNR difference mean $(calc "$sum_psnr / $counted") dB, worst $worst_psnr dB ($worst_run);" \
    "p5 difference mean $(calc "$sum_p5 / $counted") dB, worst $worst_p5 dB ($worst_p5_run);" \
    "CPU ratio geometric mean $(calc "exp($sum_log / $counted)")"
}

echo "capture benchmark: $(date -u '+%F %T UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)," \
  "binary $bin/tovek-encoded-capture, $seconds s takes"

# The sizes in the order first asked, each with its rates.
declare -A size_rates
size_order=()
for config in ${configs//,/ }; do
  size=${config%%:*}
  [ -n "${size_rates[$size]:-}" ] || size_order+=("$size")
  size_rates[$size]+=" ${config#*:}"
done

for size in "${size_order[@]}"; do
  width=${size%%x*}; rest=${size#*x}; height=${rest%@*}; fps=${rest#*@}
  label=$size
  preset=$("$bin/tovek-x264-preset" "$width" "$height" "$fps")
  size_workloads=
  for workload in ${workloads//,/ }; do
    if ((width * height <= 1920 * 1080)) || [[ $big_workloads == *" $workload "* ]]; then
      size_workloads+=" $workload"
    fi
  done
  echo
  echo "=== $label, rates${size_rates[$size]}, our preset $preset, load average $(cut -d' ' -f1 /proc/loadavg)"
  [ -n "$size_workloads" ] || { echo "  (none of the workloads asked runs at this size)"; continue; }

  exec 4< <(Xvfb -displayfd 1 -nolisten tcp -noreset -screen 0 "${width}x${height}x24" 2>/dev/null)
  xvfb=$!
  helpers+=("$xvfb")
  if ! read -r -t 30 -u 4 number; then
    echo "Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$number"

  for workload in $size_workloads; do
    start_workload "$workload"
    echo "-- $workload (X alone $(x_alone) s/s, load average $(cut -d' ' -f1 /proc/loadavg))"
    for rate in ${size_rates[$size]}; do
      bitrate=$(bits_per_second "$rate")
      run=$workload@$label:$rate
      echo "  $run"
      row_header
      take_ours ours "$workload"; row "$run" ours
      taken=()
      [ "$presets" != none ] || continue
      for p in ${presets//,/ }; do
        take_ffmpeg "ffmpeg-$p" "$workload" "$p"; row "$run" "ffmpeg $p"
        taken+=("$p")
      done
      if [ "${taken[-1]}" = veryfast ] && [ "$(calc "$(field "$run" "ffmpeg veryfast" 2) >= 95" 0)" = 1 ]; then
        take_ffmpeg ffmpeg-faster "$workload" faster; row "$run" "ffmpeg faster"
        taken+=(faster)
      fi
      if [[ $workload == term-* ]]; then
        echo "  (terminal workload: CPU only, not scored)"
      else
        verdict "$run" "${taken[@]}"
      fi
    done
    if [[ $workload == idle || $workload == full ]] && [[ $label == 1920x1080@30 ]] && ((loaded)); then
      rate=${size_rates[$size]}; rate=${rate# }; rate=${rate%% *}
      bitrate=$(bits_per_second "$rate")
      run=$workload@$label:$rate
      echo "-- $workload, loaded: two busy loops of normal priority during each take, $rate"
      row_header
      for take in ours "ffmpeg $preset"; do
        sh -c 'while :; do :; done' & workload_pids+=($!)
        sh -c 'while :; do :; done' & workload_pids+=($!)
        if [ "$take" = ours ]; then take_ours ours-loaded "$workload"
        else take_ffmpeg ffmpeg-loaded "$workload" "$preset"; fi
        kill "${workload_pids[-1]}" "${workload_pids[-2]}"
        wait "${workload_pids[-1]}" "${workload_pids[-2]}" 2>/dev/null || true
        unset 'workload_pids[-1]' 'workload_pids[-1]'
        row "loaded $run" "$take"
      done
    fi
    stop_workload
  done
  stop_helpers
done

tuning_runs=() held_out_runs=()
for run in "${runs[@]}"; do
  if in_tuning "$run"; then tuning_runs+=("$run"); else held_out_runs+=("$run"); fi
done
if [ "$tuning" = none ]; then
  group_summary "all runs" "${held_out_runs[@]}"
else
  group_summary "tuning group ($tuning)" "${tuning_runs[@]}"
  group_summary "held-out group (every other run)" "${held_out_runs[@]}"
fi
echo
echo "done: $(date -u '+%F %T UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
