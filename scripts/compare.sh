#!/usr/bin/env bash
# make compare: generates two data sets with gen-transactions, a T10I4D100K-
# like one and a dense one, and compares the parallel designs on each with
# apriori-compare: the tables on the terminal, the CSV files and the charts in
# OUT. The benchmark's own per-candidate design is tens of times slower than
# the others, so it is compared with the serial miner on a smaller set of its
# own, with fewer repetitions; the sizes keep the whole run to about a minute
# on two idle cores.
# Usage: scripts/compare.sh BIN_DIR
# Environment: OUT (build/compare-results), REPEAT (5), THREADS (1, 2, 4, ... and the cores),
# OMP_WAIT_POLICY (passive).
set -euo pipefail
bin="$(cd "${1:?usage: scripts/compare.sh BIN_DIR}" && pwd)"
. "$(dirname "$0")/lib.sh"
out="${OUT:-$repo/build/compare-results}"
repeat="${REPEAT:-5}"
threads="${THREADS:-}"
# Idle threads sleep rather than spin (OMP_WAIT_POLICY=active to measure the
# other way): on a shared machine a spinning thread takes the core from one
# with work, and the 2-thread rows became tens of times slower than the
# 3-thread ones (per-candidate: 38 s against 1.2 s; with passive 0.9 s).
export OMP_WAIT_POLICY="${OMP_WAIT_POLICY:-passive}"
need_programs gen-transactions apriori-compare
enter "$out"

echo "==== generating the data in $out (seed 42) ===="
# 10,000 T10I4-like baskets over 1,000 items; mined at 1%. The serial miner
# takes seconds here (it counts every candidate over every row), and it runs
# six times.
"$bin/gen-transactions" -t 10000 -i 1000 -T 10 -I 4 -s 42 -o t10i4.txt
# 3,200 rows over 75 items whose densities fall from 99% to 30%, like the
# classic dense sets (chess, mushroom); mined at 70%: 4,362 frequent itemsets.
"$bin/gen-transactions" --dense --density 0.99 --density-min 0.3 -t 3200 -i 75 -s 42 -o dense.txt
# 2,000 T10I4-like baskets over 100 items, for the per-candidate design.
"$bin/gen-transactions" -t 2000 -i 100 -T 10 -I 4 -s 42 -o small.txt
wc -l t10i4.txt dense.txt small.txt

status=0
compare() {
  local name="$1" file="$2" support="$3" designs="$4" runs="$5"
  local args=("$file" --support "$support" --designs "$designs" --repeat "$runs" --out "$name")
  [ -z "$threads" ] || args+=(--threads "$threads")
  echo
  echo "==== $name: apriori-compare ${args[*]} ===="
  "$bin/apriori-compare" "${args[@]}" || status=1
}
compare t10i4 t10i4.txt 1% serial,per-level,count-distribution,vertical,eclat "$repeat"
compare dense dense.txt 70% serial,per-level,count-distribution,vertical,eclat "$repeat"
compare per-candidate small.txt 2% serial,per-candidate 3

echo
for name in t10i4 dense per-candidate; do
  if [ -f "$name/compare.png" ]; then
    echo "compare: chart of $name: $out/$name/compare.png (and compare.svg beside it)"
  fi
done
echo "compare: every run's figures are in $out/*/runs.csv and summary.csv"
exit "$status"
