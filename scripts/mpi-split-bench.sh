#!/usr/bin/env bash
# apriori-mpi (eclat) before and after against data where one root branch
# holds about half the itemsets, and on the sets of make mpi-bench: runs of
# each program interleaved round by round, the medians of the run's own time
# (--times run=) and of the busiest process's mining.
#
#   scripts/mpi-split-bench.sh BEFORE_BIN AFTER_BIN
#
# BEFORE_BIN and AFTER_BIN are the apriori-mpi programs. The dominated set
# (an item in every row, and in 30% of the rows one item with a block of 22
# items at 85% that elsewhere come at 10%) is made once in OUT. REPEAT
# (5), PROCESSES ("1 2 4"), THREADS (1, each process's), OUT
# (build/mpi-split-bench), SETS (the dominated set; "FILE@SUPPORT ..." for
# others), MPIRUN_OPTIONS change it.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BEFORE_BIN AFTER_BIN" >&2; exit 2; }
before="$1" after="$2"
repeat="${REPEAT:-5}" processes="${PROCESSES:-1 2 4}" out="${OUT:-build/mpi-split-bench}"
threads="${THREADS:-1}"
options="${MPIRUN_OPTIONS:---oversubscribe --bind-to none --mca btl self,vader --mca pml ob1}"
mkdir -p "$out"
data="$out/dominated-20000.txt"
if [ ! -s "$data" ]; then
  awk -v rows=20000 -v block=22 'BEGIN {
    srand(1)
    for (r = 0; r < rows; ++r) {
      line = "0"; dense = rand() < 0.3
      if (dense) line = line " 1"
      for (j = 0; j < block; ++j) if (rand() < (dense ? 0.85 : 0.1)) line = line " " (2 + j)
      for (j = 0; j < 30; ++j) if (rand() < 0.05) line = line " " (100 + j)
      print line
    }
  }' > "$data.tmp" && mv "$data.tmp" "$data"
fi
sets="${SETS:-$data@1000}"
median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
echo "nproc $(nproc), load average $(cut -d' ' -f1-3 /proc/loadavg), $threads thread(s) a process"
printf '%-28s %3s %-7s %10s %10s %8s\n' set np program run busiest units
for set in $sets; do
  file="${set%@*}" support="${set##*@}"
  for np in $processes; do
    declare -A run=() mining=() units=()
    for ((round = 0; round < repeat; ++round)); do
      for which in before after; do
        program="$before"; [ "$which" = after ] && program="$after"
        # shellcheck disable=SC2086
        text=$(mpirun $options -np "$np" "$program" "$file" --support "$support" \
          --threads "$threads" -o "$out/out-$which.txt" --times 2>&1)
        run[$which]+=" $(grep -o 'run=[0-9.]*' <<<"$text" | cut -d= -f2)"
        busiest=$(grep '^rank=' <<<"$text" | grep -o ' mining=[0-9.]*' | cut -d= -f2 | sort -g | tail -1 || true)
        [ -n "$busiest" ] || busiest=$(grep -o '^timings:.* mining=[0-9.]*' <<<"$text" | grep -o 'mining=[0-9.]*$' | cut -d= -f2)
        mining[$which]+=" $busiest"
        units[$which]=$(grep -o 'in [0-9]* units[^,]*' <<<"$text" | head -1 | grep -o '[0-9]* units' || echo -)
      done
      cmp -s "$out/out-before.txt" "$out/out-after.txt" || { echo "the outputs differ: $set -np $np" >&2; exit 1; }
    done
    for which in before after; do
      printf '%-28s %3s %-7s %10s %10s %8s\n' "$(basename "$file")@$support" "$np" "$which" \
        "$(median <<<"${run[$which]}")" "$(median <<<"${mining[$which]}")" "${units[$which]% units}"
    done
    unset run mining units
  done
done
