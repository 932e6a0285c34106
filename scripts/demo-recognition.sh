#!/usr/bin/env bash
# Shows tovek-text-recognition at work: renders one small picture of screen
# text with ImageMagick and prints the JSON document the program writes for it.
# Builds first when the program is not built yet (BUILD_DIR, default build/).
set -euo pipefail
cd "$(dirname "$0")/.."

program="${BUILD_DIR:-build}/bin/tovek-text-recognition"
[ -x "$program" ] || scripts/setup.sh >/dev/null

image=$(mktemp --suffix=.png)
trap 'rm -f "$image"' EXIT
convert -size 360x70 xc:'#1e1e1e' -density 72 -font DejaVu-Sans -pointsize 13 \
  -fill '#d4d4d4' -annotate +12+26 'Save changes to "notes.txt"?' \
  -fill '#ffffff' -annotate +12+54 'Cancel   Discard   Save (Ctrl+S)' "$image"

echo "\$ tovek-text-recognition --version"
"$program" --version
echo "\$ tovek-text-recognition --stdin < screen-text.png   # 360 x 70, light text on dark"
"$program" --stdin < "$image"
