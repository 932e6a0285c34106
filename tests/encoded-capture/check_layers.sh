#!/usr/bin/env bash
# The capture program's layers include only downwards: base, the platform's
# interfaces, pipeline, take, frontend; the real services (platform/<folder>/)
# only from the entry and from tests. Of the services, a backend (x11/,
# wayland/, x264/) reaches only the interfaces and the shared folders below
# it: picture/ (pool, fitting, change maps) and h264/ (bitstream), and the
# capture backends posix/ for the frame grid; the shared folders reach no
# service; no backend reaches another. Encoder control (encoder_control/) is
# plain logic that x264/ and the layers above the platform use, and it
# reaches nothing but base/.
# Prints every include that breaks the rule and fails if there is one.
set -euo pipefail
cd "${1:-$(dirname "$0")/../../encoded-capture}"

interfaces='platform/[a-z0-9_]+\.hpp'
# Encoder control is plain logic, which the pipeline steers the encoder with.
control='platform/encoder_control/'
allowed() {
  case "$1" in
    base/*) echo 'base/' ;;
    platform/x11/*) echo "base/|$interfaces|platform/(x11|picture|posix)/" ;;
    platform/wayland/*) echo "base/|$interfaces|platform/(wayland|picture|posix)/" ;;
    platform/x264/*) echo "base/|$interfaces|platform/(x264|picture|h264|encoder_control)/" ;;
    platform/encoder_control/*) echo 'base/|platform/encoder_control/' ;;
    platform/*/*)
      local folder="${1#platform/}"
      echo "base/|$interfaces|platform/${folder%%/*}/"
      ;;
    platform/*) echo "base/|$interfaces" ;;
    pipeline/*) echo "base/|$interfaces|$control|pipeline/" ;;
    take/*) echo "base/|$interfaces|$control|pipeline/|take/" ;;
    frontend/*) echo "base/|$interfaces|$control|pipeline/|take/|frontend/" ;;
    *) echo '.' ;;
  esac
}

broken=0
while IFS= read -r file; do
  pattern="^($(allowed "$file"))"
  while IFS= read -r included; do
    if ! [[ "$included" =~ $pattern ]]; then
      echo "$file includes $included"
      broken=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find base platform pipeline take frontend -name '*.cpp' -o -name '*.hpp' | sort)
# Nothing above the platform reads JSON of the platform's making.
if grep -l 'nlohmann' platform/*.hpp; then broken=1; fi
# The bitstream and picture folders are the codec's and the picture's own:
# no encoder library and no display service in them.
if grep -Hn '#include <\(x264\|xcb/\|pipewire/\|spa/\|gio/\)' platform/h264/* platform/picture/*; then broken=1; fi
exit "$broken"
