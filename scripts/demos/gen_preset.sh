#!/usr/bin/env bash
# gen_preset on the simulated board, then the generator registers it left running.
set -euo pipefail
bin=$1
block="$HL_SIM_DIR/uio/map2.bin"

word() { od -A n -t x4 -j "$1" -N 4 "$block" | tr -d ' '; }
show() {
  echo "    config 0x$(word 0)  (bit 7 / 23 set: output 1 / 2 off)"
  for ch in 1 2; do
    base=$(((ch - 1) * 0x20))
    echo "    output $ch: amplitude word 0x$(word $((base + 4))), counter step 0x$(word $((base + 16)))"
  done
}

echo '$ gen_preset -s1   (1 kHz sine of 0.45 V on both outputs)'
"$bin/gen_preset" -s1
echo "exit status $?; the generator block now holds:"
show
echo '$ gen_preset -d1 -s2   (an even number of presets)'
"$bin/gen_preset" -d1 -s2 || echo "(exit status $?)"
