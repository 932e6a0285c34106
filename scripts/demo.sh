#!/usr/bin/env bash
# The main job on a fresh machine: installs and builds, then shows both
# programs at work.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh >/dev/null
capture=build/encoded-capture/tovek-encoded-capture

echo "\$ tovek-encoded-capture --version"
"$capture" --version
echo "\$ tovek-encoded-capture --encoded-capture-v1 1 641 360 30 1000000"
"$capture" --encoded-capture-v1 1 641 360 30 1000000 || echo "(exit status $?)"
