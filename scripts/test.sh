#!/usr/bin/env bash
# Installs what the project needs, builds, and runs every test (the end-to-end
# ones start their own Xvfb and their own headless Wayland desktop) and the
# Debian package's test. Then builds the tests with sanitizers and runs them
# again, and fuzzes for a bounded time. Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
BUILD_DIR=$build scripts/setup.sh
ctest --test-dir "$build" --output-on-failure -j2 --timeout 900
# The Debian package installed with dpkg -i and its tovek-record run from /usr/bin.
BUILD_DIR=$build scripts/package-test.sh

if [ "${TOVEK_SKIP_SANITIZERS:-0}" != 1 ]; then
  for sanitizer in address thread; do
    BUILD_DIR="build-$sanitizer" BUILD_TYPE=Debug \
      CMAKE_ARGS="-DTOVEK_SANITIZE=$sanitizer -DTOVEK_BENCHMARKS=OFF" scripts/setup.sh
    # The sanitizer runs cover the logic and thread tests; the recognition and
    # end-to-end suites run their real services once, above.
    ctest --test-dir "build-$sanitizer" --output-on-failure -j2 --timeout 900 \
      -L unit
  done
fi

# Every fuzz target over its kept regressions, then fuzzing for 90 s in all.
scripts/fuzz.sh "${TOVEK_FUZZ_SECONDS:-90}"
