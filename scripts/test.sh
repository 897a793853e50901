#!/usr/bin/env bash
# Sets up the machine, builds every flavour and passes the whole suite:
#   host      both flavours with -Werror, the suite
#   sanitize  the suite under AddressSanitizer + UndefinedBehaviorSanitizer
#   armhf     cross build of both flavours, the suite under qemu-arm
#   fuzz      the libFuzzer targets (calibration images, board detection,
#             chan_stats' sample reader), 40 seconds each (scripts/stages/fuzz.sh)
# Stages can be picked: scripts/test.sh host sanitize
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(host sanitize armhf fuzz)
jobs=${HL_JOBS:-$(nproc)}

configure_build_test() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja --no-warn-unused-cli -DHL_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
}

for stage in "${stages[@]}"; do
  echo "=== stage: $stage"
  case "$stage" in
    host)
      configure_build_test build/host -DCMAKE_BUILD_TYPE=RelWithDebInfo ;;
    sanitize)
      san="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
        configure_build_test build/sanitize -DCMAKE_BUILD_TYPE=Debug \
          "-DCMAKE_C_FLAGS=$san" "-DCMAKE_CXX_FLAGS=$san" \
          "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" ;;
    armhf)
      configure_build_test build/armhf -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake ;;
    *)
      if [ -f "scripts/stages/$stage.sh" ]; then bash "scripts/stages/$stage.sh"; else echo "unknown stage $stage" >&2; exit 2; fi ;;
  esac
done
echo "=== all stages passed: ${stages[*]}"
