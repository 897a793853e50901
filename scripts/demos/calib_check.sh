#!/usr/bin/env bash
# calib_check -C1 on a pseudo-terminal of its own: the simulated cable loops
# generator output 1 into input 1, and press_key types a key after a few status
# lines (the user's terminal is never switched).
set -euo pipefail
bin=$1
# The board's /tmp/calib_test_result.txt, which the simulated board keeps in its
# state directory.
result=$HL_SIM_DIR/root/tmp/calib_test_result.txt

echo '$ calib_check -C1   (a key typed after 3 status lines)'
echo '  (the deviation is a sum over the samples above 0 V of a capture, some 8190 of them)'
status=0
"$bin/press_key" 3 "$bin/calib_check" -C1 || status=$?
echo "exit status $status; the simulated board's /tmp/calib_test_result.txt ($result) holds: $(cat "$result")"
echo '$ calib_check -C1 -A20   (the range of input 1 is a jumper on this model, still at 1:1)'
"$bin/press_key" 1 "$bin/calib_check" -C1 -A20
echo '$ echo input1.range=hv >> $HL_SIM_DIR/board.conf; calib_check -C1 -A20   (the jumper moved to 1:20)'
echo input1.range=hv >>"$HL_SIM_DIR/board.conf"
"$bin/press_key" 1 "$bin/calib_check" -C1 -A20
echo input1.range=lv >>"$HL_SIM_DIR/board.conf"
echo '$ calib_check'
"$bin/calib_check" || echo "(exit status $?)"
