#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in their own build folder,
# then runs each: first over its kept regression inputs (any failure ends the
# script), then fuzzing from its seed corpus for a bounded time.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS (default 90) is the fuzzing time of the whole run, shared evenly by
# the targets (all of them unless named). New inputs found
# while fuzzing go to a scratch folder, not into the repository; a crashing
# input is written to FUZZ_ARTIFACTS (default build-fuzz/artifacts) for a
# developer to fix and keep in fuzz/regressions/TARGET.
# clang comes from scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every target of fuzz/CMakeLists.txt, with its seeds in fuzz/corpus/NAME, its
# regression inputs in fuzz/regressions/NAME and, if it has one, its
# dictionary in fuzz/NAME.dict.
all_targets=(recogniser_input capture_command_line stamped_command line_reader lookbehind)

total=${1:-90}
shift || true
targets=("${@:-${all_targets[@]}}")
seconds=$((total / ${#targets[@]}))
((seconds > 0)) || seconds=1

BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOVEK_FUZZ=ON -DTOVEK_TESTS=OFF -DTOVEK_BENCHMARKS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target fuzz_targets -j"$(nproc)"

artifacts=${FUZZ_ARTIFACTS:-$BUILD_DIR/artifacts}
mkdir -p "$artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A unit slower than the programs' time ceiling is a finding; memory allows
# for the sanitizer's own. One decode at a time, as in the program; leaks of
# libraries are theirs.
limits=(-timeout=60 -rss_limit_mb=2048)
export VIPS_CONCURRENCY=1 ASAN_OPTIONS=detect_leaks=0
for target in "${targets[@]}"; do
  binary="$BUILD_DIR/bin/$target"
  regressions=(fuzz/regressions/"$target"/*)
  if [ -e "${regressions[0]}" ]; then
    echo "== $target: ${#regressions[@]} regression inputs"
    "$binary" "${limits[@]}" "${regressions[@]}" 2>"$scratch/$target.log" ||
      { tail -40 "$scratch/$target.log"; exit 1; }
  fi
  echo "== $target: fuzzing for $seconds s"
  mkdir -p "$scratch/$target"
  dictionary=()
  [ -f fuzz/"$target".dict ] && dictionary=(-dict=fuzz/"$target".dict)
  "$binary" -max_total_time="$seconds" "${limits[@]}" -max_len=65536 \
    "${dictionary[@]}" -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
    "$scratch/$target" fuzz/corpus/"$target" 2>"$scratch/$target.log" ||
    { tail -60 "$scratch/$target.log"; exit 1; }
  grep -E "^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)" "$scratch/$target.log" || true
done
