#!/usr/bin/env bash
# gen_preset on the simulated board, then the generator registers it left running;
# then the same on a fresh board of a model with the x5 output stage.
set -euo pipefail
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

word() { od -A n -t u4 -j "$2" -N 4 "$1/uio/map2.bin" | tr -d ' '; }
# The generator block of the board in $1, whose DAC runs at $2 samples a second.
show() {
  local config
  config=$(word "$1" 0)
  for ch in 1 2; do
    local base=$(((ch - 1) * 0x20)) off=$(((ch - 1) * 16 + 7)) step amplitude
    step=$(word "$1" $((base + 16)))
    amplitude=$(($(word "$1" $((base + 4))) & 0x3FFF))
    printf '    output %d: %s, counter step %d (%.1f Hz at %d MHz), amplitude %d/8192 of full scale\n' \
      "$ch" "$( (((config >> off) & 1)) && echo off || echo running)" "$step" \
      "$(awk -v s="$step" -v r="$2" 'BEGIN { print s * r / 2^30 }')" $(($2 / 1000000)) "$amplitude"
  done
}

echo '$ gen_preset -s1   (1 kHz sine of 0.45 V on both outputs)'
"$bin/gen_preset" -s1
echo "exit status $?; the generator block now holds:"
show "$HL_SIM_DIR" 125000000
echo '$ gen_preset -d1 -s2   (an even number of presets)'
"$bin/gen_preset" -d1 -s2 || echo "(exit status $?)"

echo '$ board_model BRISCA_KD_v1.0; gen_preset -g   (a model with the x5 stage, in a board of its own)'
HL_SIM_DIR=$dir/kd "$bin/board_model" BRISCA_KD_v1.0 >/dev/null
HL_SIM_DIR=$dir/kd "$bin/gen_preset" -g
echo "exit status $?; the generator block now holds:"
show "$dir/kd" 250000000
echo "    (a DC level, whatever the usage line says: 0.9 V through the x5 stage, 4.5 V at the connector)"
