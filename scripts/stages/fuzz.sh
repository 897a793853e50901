#!/usr/bin/env bash
# Builds the fuzz target of the calibration images with clang (libFuzzer and
# AddressSanitizer; version 16, as the log lines need std::source_location) in build/fuzz and runs it for about a minute from the seed
# corpus; a crash, an overread or a leak fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${HL_JOBS:-$(nproc)}
flags="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -g -O1"
cmake -S . -B build/fuzz -G Ninja --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DHL_TESTS=OFF -DHL_FUZZ=ON \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" >/dev/null
cmake --build build/fuzz -j "$jobs" --target calib_fuzz

seeds=hl-api/api-hw-calib/fuzz/corpus
work=build/fuzz/corpus
rm -rf "$work" build/fuzz/artifacts
mkdir -p "$work" build/fuzz/artifacts
# Crash reports name functions and lines when a symbolizer is at hand.
symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
[ -z "$symbolizer" ] || export ASAN_SYMBOLIZER_PATH="$symbolizer"
# New inputs go to the scratch corpus; the committed seeds stay as they are. The
# decoders' log lines are dropped (close_fd_mask); libFuzzer and the sanitizer
# still report.
build/fuzz/hl-api/api-hw-calib/fuzz/calib_fuzz -max_total_time=60 -max_len=4096 -close_fd_mask=3 \
  -artifact_prefix=build/fuzz/artifacts/ "$work" "$seeds"
