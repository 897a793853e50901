#!/usr/bin/env bash
# hw_selftest on a board whose serial port is wired back onto itself (a loop-back
# on the simulated port), with the SPI bus looped back and the EEPROM at 0x51.
set -euo pipefail
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"; kill "${board_pid:-}" 2>/dev/null || true' EXIT

coproc BOARD { exec "$bin/test_board" --loopback 30; }
board_pid=$BOARD_PID
read -r -t 10 port <&"${BOARD[0]}"
echo "serial loop-back on $port"

echo '$ hw_selftest -v'
status=0
"$bin/hw_selftest" -v >"$dir/out" 2>"$dir/err" || status=$?
head -n 4 "$dir/out"
echo "    ... $(($(wc -l <"$dir/out") - 8)) more lines ..."
tail -n 4 "$dir/out"
echo "exit status $status; on standard error the $(wc -l <"$dir/err") serial settings lines, the first:"
head -n 1 "$dir/err"
echo "the EEPROM at 0x51 saw (bytes 0 to 5 now hold \"*TEST*\"):"
sed 's/^/    /' "$HL_SIM_DIR/log/i2c.log"

echo '$ hw_selftest   (quiet: nothing printed when all passes)'
"$bin/hw_selftest"
echo "exit status $?"

kill "$board_pid"
wait "$board_pid" || true
echo '$ hw_selftest   (serial loop-back gone; the SPI and I2C tests still run and pass)'
status=0
"$bin/hw_selftest" 2>&1 || status=$?
echo "exit status $status"
