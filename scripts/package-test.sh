#!/usr/bin/env bash
# End-to-end test of the Debian package: builds it from the build tree, installs
# it with dpkg -i, records two seconds of a private Xvfb with the installed
# /usr/bin/tovek-record, checks the file with ffprobe, and builds a small
# program against the installed library through pkg-config. Needs root. The
# package is removed again unless it was installed before.
#
# Reruns on one machine are safe: runs of this script wait for each other, and
# dpkg's own lock is waited for when another installation holds it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${BUILD_DIR:-build}")

if [ "$(id -u)" -ne 0 ]; then
  echo "package-test: needs root for dpkg -i; skipped" >&2
  exit 0
fi

exec 9>/var/lock/tovek-package-test.lock
flock -w 1800 9

work=$(mktemp -d)
xvfb_pid=
was_installed=no
dpkg-query -W -f='${Status}' tovek 2>/dev/null | grep -q "install ok installed" && was_installed=yes
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
  if [ "$was_installed" = no ] && dpkg-query -W -f='${Status}' tovek 2>/dev/null | grep -q "install ok"; then
    dpkg -r tovek >/dev/null || true
  fi
}
trap cleanup EXIT

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/tovek_*.deb)
echo "package-test: built $(basename "$deb")"
dpkg-deb --field "$deb" Depends | sed 's/^/package-test: depends on /'

# dpkg does not wait for its lock; another apt or dpkg run may hold it.
for attempt in $(seq 120); do
  if dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then
    break
  fi
  if ! grep -q "lock" "$work/dpkg.log" || [ "$attempt" -eq 120 ]; then
    cat "$work/dpkg.log" >&2
    exit 1
  fi
  sleep 5
done
echo "package-test: installed"
for file in /usr/bin/tovek-record /usr/bin/tovek-encoded-capture /usr/bin/tovek-text-recognition \
            /usr/include/tovek/client.hpp /usr/share/man/man1/tovek-record.1 \
            /usr/share/doc/tovek/protocol.md; do
  dpkg -S "$file" >/dev/null || { echo "package-test: $file is not in the package" >&2; exit 1; }
done

# A private X server, told apart by the number -displayfd reports.
exec 3< <(exec Xvfb -displayfd 1 -nolisten tcp -noreset -screen 0 640x360x24 2>/dev/null)
xvfb_pid=$!
read -r -t 15 -u 3 display_number || { echo "package-test: Xvfb did not come up" >&2; exit 1; }

# The installed program finds the installed helper beside it.
status=0
env -u TOVEK_ENCODED_CAPTURE DISPLAY=":$display_number" timeout 60 \
  /usr/bin/tovek-record --duration 2 "$work/take.mp4" || status=$?
if [ "$status" -ne 0 ]; then
  echo "package-test: /usr/bin/tovek-record failed with status $status" >&2
  exit 1
fi
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/take.mp4")
errors=$(ffmpeg -nostdin -v error -i "$work/take.mp4" -f null - 2>&1)
if [ "$duration" != "2.000000" ] || [ -n "$errors" ]; then
  echo "package-test: the recording lasts $duration s (2.000000 wanted); decoder said: $errors" >&2
  exit 1
fi
echo "package-test: /usr/bin/tovek-record --duration 2 recorded $duration s that decode cleanly"

cat > "$work/clock.cpp" <<'EOF'
#include <tovek/client.hpp>
#include <cstdio>
int main() { std::printf("%s", tovek::client::stampedCommand("go", tovek::client::rawClockUs()).c_str()); }
EOF
g++ -std=c++20 "$work/clock.cpp" -o "$work/clock" $(pkg-config --cflags --libs tovek-client)
"$work/clock" | grep -Eq '^go [0-9]+$'
echo "package-test: a program builds against the installed library with pkg-config"
