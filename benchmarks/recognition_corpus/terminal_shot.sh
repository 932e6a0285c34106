#!/usr/bin/env bash
# Shows SCREEN.ansi in a terminal on $DISPLAY and writes OUT.png, the
# terminal's window, and OUT.json, the words written with their boxes from
# the cell grid.
#
#   terminal_shot.sh xterm|urxvt light|dark SCREEN.ansi OUT
set -euo pipefail
program=$1 theme=$2 screen=$3 out=$4
here=$(cd "$(dirname "$0")" && pwd)
columns=100 rows=34 border=2

# Light: the terminals' own black on white; dark: the Tango palette on a dark
# ground, as desktop terminals ship it.
if [ "$theme" = dark ]; then
  ground='#2e3436' ink='#d3d7cf'
  palette=('#2e3436' '#cc0000' '#4e9a06' '#c4a000' '#3465a4' '#75507b' '#06989a' '#d3d7cf'
           '#555753' '#ef2929' '#8ae234' '#fce94f' '#729fcf' '#ad7fa8' '#34e2e2' '#eeeeec')
else
  ground='#ffffff' ink='#000000'
  palette=('#000000' '#cd0000' '#00cd00' '#cdcd00' '#0000ee' '#cd00cd' '#00cdcd' '#e5e5e5'
           '#7f7f7f' '#ff0000' '#00ff00' '#ffff00' '#5c5cff' '#ff00ff' '#00ffff' '#ffffff')
fi
class=XTerm
[ "$program" = urxvt ] && class=URxvt
for i in "${!palette[@]}"; do echo "$class*color$i: ${palette[i]}"; done | xrdb -load -

show="cat '$screen'; exec sleep 60"
export LC_ALL=C.UTF-8
case "$program" in
  xterm) xterm -u8 -geometry "${columns}x${rows}+0+0" -b "$border" -bg "$ground" -fg "$ink" \
           -fa 'DejaVu Sans Mono' -fs 11 -e sh -c "$show" & ;;
  urxvt) urxvt -geometry "${columns}x${rows}+0+0" -b "$border" +sb -bg "$ground" -fg "$ink" \
           -fn 'xft:Liberation Mono:size=11' -e sh -c "$show" & ;;
esac
terminal=$!
trap 'kill "$terminal" 2>/dev/null || true' EXIT
window=$(xdotool search --sync --onlyvisible --pid "$terminal" | head -1)
sleep 1.5
import -window "$window" "$out.png"
size=$(identify -format '%w %h' "$out.png")
width=${size% *} height=${size#* }
python3 "$here/grid_truth.py" "$screen" "$program" "$theme" "$width" "$height" \
  "$columns" "$rows" "$border" > "$out.json"
