#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (libFuzzer and AddressSanitizer; version
# 16, as the log lines need std::source_location) in build/fuzz and runs each from
# its seed corpus for a bounded time (HL_FUZZ_SECONDS each, 40 by default, so that
# the whole stage stays within three minutes); a crash, a failed check, an overread
# or a leak fails the stage.
#   calib_fuzz       the calibration image decoders
#   detect_fuzz      board-model detection from the EEPROM's environment block
#   chan_stats_fuzz  chan_stats' sample reader against a plain fscanf loop
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${HL_JOBS:-$(nproc)}
seconds=${HL_FUZZ_SECONDS:-40}
flags="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -g -O1"
cmake -S . -B build/fuzz -G Ninja --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DHL_TESTS=OFF -DHL_FUZZ=ON \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" >/dev/null
cmake --build build/fuzz -j "$jobs" --target calib_fuzz detect_fuzz chan_stats_fuzz

# Crash reports name functions and lines when a symbolizer is at hand.
symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
[ -z "$symbolizer" ] || export ASAN_SYMBOLIZER_PATH="$symbolizer"

# run <target> <source dir> <longest input> [extra libFuzzer options...]
# New inputs go to a scratch corpus; the committed seeds stay as they are. The
# targets' log lines are dropped (close_fd_mask); libFuzzer and the sanitizer
# still report.
run() {
  local target=$1 dir=$2 max_len=$3
  shift 3
  local work=build/fuzz/corpus/$target artifacts=build/fuzz/artifacts/$target/
  rm -rf "$work" "$artifacts"
  mkdir -p "$work" "$artifacts"
  echo "--- $target for ${seconds}s"
  "build/fuzz/$dir/$target" -max_total_time="$seconds" -max_len="$max_len" -close_fd_mask=3 \
    -artifact_prefix="$artifacts" "$@" "$work" "$dir/corpus"
}

run calib_fuzz hl-api/api-hw-calib/fuzz 4096
# A little beyond the 1024 bytes detection reads.
run detect_fuzz hw-profiles/fuzz 1100
# Long enough to cross the smallest reading buffer many times.
run chan_stats_fuzz tools/chan_stats/fuzz 2048 -dict=tools/chan_stats/fuzz/tokens.dict
