#!/usr/bin/env bash
# board_cmd against a scripted test board on the simulated serial port.
set -euo pipefail
bin=$1

coproc BOARD { exec "$bin/test_board" "OK" 20; }
board_pid=$BOARD_PID
trap 'kill "$board_pid" 2>/dev/null || true' EXIT
read -r -t 10 port <&"${BOARD[0]}"
echo "test board answering on $port"

echo '$ board_cmd "*IDN?"'
"$bin/board_cmd" '*IDN?' | tr -d '\r'
echo '$ board_cmd RESET -s   (reply not printed)'
"$bin/board_cmd" RESET -s
echo "exit status $?"

kill "$board_pid"
wait "$board_pid"
trap - EXIT
echo '$ board_cmd "*IDN?"   (test board gone)'
"$bin/board_cmd" '*IDN?' || echo " (exit status $?)"
echo '$ board_cmd'
"$bin/board_cmd" || echo "(exit status $?)"
