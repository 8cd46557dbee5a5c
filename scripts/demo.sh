#!/usr/bin/env bash
# make demo: generates a seeded sample transaction file in demo/, runs one
# whole benchmark pass through apriori-bench's real dialogue (answers typed
# by this script, echoed as a terminal would show them) and prints the
# resulting stats.csv as a table.
# Usage: scripts/demo.sh BIN_DIR
set -euo pipefail
bin="$(cd "${1:?usage: demo.sh BIN_DIR}" && pwd)"
repo="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$repo/demo"
cd "$repo/demo"

# T10I4-like baskets over 1000 items. 3000 transactions at a support of 2 per
# cent (60 transactions) keep the whole pass (serial, then 2, 3 and 4 threads)
# to a few seconds on two idle cores. The parallel runs are the slow part, by
# design, and they slow down a lot when other work competes for the cores.
transactions=3000
items=1000
support=%2
echo "==== generating demo/sample.txt: $transactions transactions over $items items (seed 42) ===="
"$bin/gen-transactions" --transactions "$transactions" --items "$items" --avg-size 10 \
  --avg-pattern 4 --seed 42 --output sample.txt
head -n 3 sample.txt
echo "..."

echo
echo "==== apriori-bench, in demo/ ===="
answers=(sample.txt "$transactions" "$items" 5 "$support" n)
next=0
coproc BENCH { "$bin/apriori-bench"; }
pid=$BENCH_PID
# Own copies of the pipe ends: bash drops BENCH once the program has exited.
exec {fromBench}<&"${BENCH[0]}" {toBench}>&"${BENCH[1]}"
line=""
# Echo the program's output as it comes; at each prompt (a line ending in
# ": ") type the next answer. With no answers left the input is closed, so an
# unexpected question ends the program instead of hanging the demo.
while IFS= read -r -N 1 -u "$fromBench" ch; do
  printf '%s' "$ch"
  if [[ $ch == $'\n' ]]; then
    line=""
    continue
  fi
  line+=$ch
  [[ $line == *": " ]] || continue
  line=""
  if ((next < ${#answers[@]})); then
    printf '%s\n' "${answers[next]}"
    printf '%s\n' "${answers[next]}" >&"$toBench"
    next=$((next + 1))
  else
    echo
    exec {toBench}>&-
  fi
done
exec {fromBench}<&-
[[ -n ${toBench:-} ]] && { exec {toBench}>&- || true; }
status=0
wait "$pid" || status=$?
if ((status != 0)); then
  echo "demo: apriori-bench ended with status $status" >&2
  exit "$status"
fi

echo
echo "==== demo/stats.csv ===="
awk -F, '
  { for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) }
    if (NF > columns) columns = NF }
  END { for (r = 1; r <= NR; r++) {
          out = ""
          for (i = 1; i <= columns; i++) out = out sprintf("%" (width[i] + 2) "s", cell[r, i])
          print out } }' stats.csv
# The serial time is not a column; it is executionTime x speedUp of any row.
awk -F, 'NR == 2 { printf "\nserial baseline: %.6f s (executionTime x speedUp)\n", $5 * $6 }' stats.csv

echo
echo "==== the speed-up chart of this run ===="
"$repo/scripts/install-deps.sh" plot
"$repo/scripts/plot.sh" stats.csv
echo "demo: the picture is $repo/demo/stats.png (and stats.svg beside it); redraw it with make plot STATS=demo/stats.csv"
