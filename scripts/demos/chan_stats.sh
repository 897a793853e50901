#!/usr/bin/env bash
# chan_stats on a small generated two-column sample file.
set -euo pipefail
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# 1000 lines: 1.5 sin on channel 1, 0.5 cos - 0.1 on channel 2, 62.8 samples a period.
awk 'BEGIN { for (i = 0; i < 1000; i++) printf "%.6f %.6f\n", 1.5 * sin(i * 0.1), 0.5 * cos(i * 0.1) - 0.1 }' \
  >"$dir/samples.txt"
echo '$ chan_stats -f samples.txt'
"$bin/chan_stats" -f "$dir/samples.txt"
echo '$ chan_stats -f missing.txt'
"$bin/chan_stats" -f "$dir/missing.txt" || echo " (exit status $?)"
echo '$ chan_stats'
"$bin/chan_stats" || echo "(exit status $?)"
