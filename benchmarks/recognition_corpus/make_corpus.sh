#!/usr/bin/env bash
# Makes the recognition corpus: screenshots of real programs, each with the
# words it shows and where, taken from the programs themselves.
#  - web pages in the system's Chromium, headless, through the DevTools
#    protocol: documentation that Debian packages install and pages in the
#    styles of common web applications, light and dark, at 100 % (1280 × 800)
#    and 125 % (1920 × 1080); words from the visible text nodes;
#  - two terminals, xterm and rxvt-unicode, in a light and a dark colour
#    scheme on a private Xvfb, showing `ls --color`, a `git diff`, a compiler
#    error and a log; words from the text written, boxes from the cell grid;
#  - GTK 3 and GTK 4 programs (the widget factories and demos, and Mousepad
#    showing a Python file) in Adwaita and Adwaita dark on the same Xvfb,
#    with a session bus of their own; words and boxes from their
#    accessibility tree (AT-SPI);
#  - each picture also as JPEG at quality 85.
# Every program and theme belongs to the tuning or the held-out half
# (halves.json), fixed here, so that a change tuned on one half is judged on
# programs and themes it was not tuned on.
#
#   benchmarks/recognition_corpus/make_corpus.sh [OUTPUT_DIR]   (default: build/recognition-corpus)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(realpath -m "${1:-$here/../../build/recognition-corpus}")
mkdir -p "$out"

packages=(chromium xvfb xterm rxvt-unicode x11-utils x11-xserver-utils xdotool imagemagick
          git gcc fonts-dejavu-core fonts-liberation fonts-noto-core
          python3 git-doc python3-doc bash-doc apt-doc
          gtk-3-examples gtk-4-examples mousepad dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node may come from elsewhere with its own npm, which Debian's npm conflicts with.
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
fi
# puppeteer-core only: it drives the installed Chromium and downloads none.
if [ ! -d "$out/node/node_modules/puppeteer-core" ]; then
  mkdir -p "$out/node"
  cp "$here/package.json" "$out/node/"
  (cd "$out/node" && npm install --no-audit --no-fund --loglevel=error)
fi

work=$(mktemp -d)
xvfb_pid="" bus_pid=""
cleanup() {
  [ -z "$bus_pid" ] || kill "$bus_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The split: programs in a fixed order, their light theme in the tuning half
# for even places and their dark one for odd places.
programs=(git-doc python-doc bash-doc apt-doc mail chat settings review tracker xterm urxvt
          gtk3-widget-factory gtk4-widget-factory gtk3-demo gtk4-demo mousepad)
{
  echo "{"
  for i in "${!programs[@]}"; do
    if ((i % 2 == 0)); then light=tuning dark=held-out; else light=held-out dark=tuning; fi
    sep=","; ((i == ${#programs[@]} - 1)) && sep=""
    echo "  \"${programs[i]}/light\": \"$light\", \"${programs[i]}/dark\": \"$dark\"$sep"
  done
  echo "}"
} > "$out/halves.json"

# Web pages.
docs=/usr/share/doc
cat > "$work/pages.json" <<EOF
[
 {"name": "git-rebase", "program": "git-doc", "url": "file://$docs/git-doc/git-rebase.html", "scroll": "#_options"},
 {"name": "git-commit", "program": "git-doc", "url": "file://$docs/git-doc/git-commit.html", "scroll": "#_examples"},
 {"name": "python-datetime", "program": "python-doc", "url": "file://$docs/python3-doc/html/library/datetime.html", "scroll": "#datetime.date.today"},
 {"name": "python-controlflow", "program": "python-doc", "url": "file://$docs/python3-doc/html/tutorial/controlflow.html", "scroll": "#tut-range"},
 {"name": "bash-variables", "program": "bash-doc", "url": "file://$docs/bash/bashref.html", "scroll": "#Bash-Variables"},
 {"name": "bash-top", "program": "bash-doc", "url": "file://$docs/bash/bashref.html"},
 {"name": "apt-guide", "program": "apt-doc", "url": "file://$docs/apt-doc/guide.html/ch2.html"},
 {"name": "apt-guide-3", "program": "apt-doc", "url": "file://$docs/apt-doc/guide.html/ch3.html"},
 {"name": "mail", "program": "mail", "url": "file://$here/pages/mail.html", "ownDarkTheme": true},
 {"name": "chat", "program": "chat", "url": "file://$here/pages/chat.html", "ownDarkTheme": true},
 {"name": "settings", "program": "settings", "url": "file://$here/pages/settings.html", "ownDarkTheme": true},
 {"name": "review", "program": "review", "url": "file://$here/pages/review.html", "ownDarkTheme": true},
 {"name": "tracker", "program": "tracker", "url": "file://$here/pages/tracker.html", "ownDarkTheme": true}
]
EOF
NODE_PATH="$out/node/node_modules" node "$here/web.js" "$out" "$work/pages.json"

# Terminals, on a private X server.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
"$here/terminal_screens.sh" "$work/screens"
for program in xterm urxvt; do
  for theme in light dark; do
    for screen in "$work"/screens/*.ansi; do
      name="$program-$theme-$(basename "$screen" .ansi)"
      "$here/terminal_shot.sh" "$program" "$theme" "$screen" "$out/$name"
      echo "$name"
    done
  done
done

# GTK programs, with the accessibility bus their session bus starts for them.
exec 3> "$work/bus"
dbus-daemon --session --nofork --print-address=3 &
bus_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/bus" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")
gtk_programs=(
  "gtk3-widget-factory gtk3-widget-factory"
  "gtk4-widget-factory gtk4-widget-factory"
  "gtk3-demo gtk3-demo"
  "gtk4-demo gtk4-demo"
  "mousepad mousepad --disable-server $here/score.py"
)
for entry in "${gtk_programs[@]}"; do
  read -r program command <<< "$entry"
  for theme in light dark; do
    # Debian's Python: the AT-SPI bindings are its packages.
    # shellcheck disable=SC2086
    /usr/bin/python3 "$here/gtk_shot.py" "$out/$program-$theme" "$program" "$theme" $command
    echo "$program-$theme"
  done
done

for png in "$out"/*.png; do
  convert "$png" -quality 85 "${png%.png}.jpg"
done
echo "corpus in $out: $(ls "$out"/*.json | grep -vc halves.json) pictures, each as PNG and JPEG"
