#!/usr/bin/env bash
# Runs every benchmark program of perf/ found in the given bin folder.
# Extra arguments go to each program (e.g. --benchmark_filter=Parse).
set -euo pipefail
bin="${1:?usage: run-perf.sh BIN_DIR [benchmark args]}"
shift
found=0
for program in "$bin"/*_bench; do
  [ -x "$program" ] || continue
  found=1
  echo "==== $(basename "$program") ===="
  "$program" "$@"
done
[ "$found" -eq 1 ] || { echo "run-perf: no benchmark programs in $bin" >&2; exit 1; }
