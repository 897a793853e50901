#!/usr/bin/env bash
# Sets up the machine, builds the simulated flavour and runs the tools against a
# fresh simulated board (state in build/run-board, kept for inspection).
set -euo pipefail
cd "$(dirname "$0")/.."
HL_SKIP_ARMHF=1 bash scripts/setup.sh
cmake -S . -B build/host -G Ninja --no-warn-unused-cli -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/host -j "$(nproc)" >/dev/null

export HL_SIM_DIR="$PWD/build/run-board"
rm -rf "$HL_SIM_DIR"
bin=build/host/sim-bin
ran=0
for demo in scripts/demos/*.sh; do
  [ -f "$demo" ] || continue
  echo "=== $(basename "$demo" .sh)"
  bash "$demo" "$bin"
  ran=1
done
[ "$ran" = 1 ] || echo "no tools built yet; the simulated board lives in $HL_SIM_DIR"
