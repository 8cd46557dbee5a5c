#!/usr/bin/env bash
# make speed: apriori-mine end to end (the itemsets written to a file) on the
# dense sample sets, 1 and 2 threads, median of REPEAT runs in interleaved
# order, peak memory by /usr/bin/time; then the mining alone (--count) for the
# speed-up of a second thread; then two generated sparse sets against the
# vertical design (and against BASELINE, an older apriori-mine, when given).
# Usage: scripts/speed.sh BIN_DIR
# Environment: REPEAT (5), OUT (build/speed), DATA (data/samples), BASELINE
# (a path to another apriori-mine to time beside this one, optional).
set -euo pipefail
bin="$(cd "${1:?usage: scripts/speed.sh BIN_DIR}" && pwd)"
. "$(dirname "$0")/lib.sh"
repeat="${REPEAT:-5}"
[[ "$repeat" =~ ^[1-9][0-9]*$ ]] || status=2 fail "REPEAT=\"$repeat\": a whole number from 1"
out="${OUT:-$repo/build/speed}"
data="${DATA:-$repo/data/samples}"
baseline="${BASELINE:-}"
need_time
need_programs apriori-mine gen-transactions
enter "$out"
mine="$bin/apriori-mine"

# One end-to-end run: "seconds peakKB", the output written to a new file.
timed() {
  rm -f itemsets.out
  /usr/bin/time -f '%e %M' -o time.txt "$@" -o itemsets.out >/dev/null 2>run.err ||
    fail "failed: $* (see $out/run.err)"
  cat time.txt
}
# The mining time alone, from --count --times.
mining() {
  "$@" --count --times 2>&1 >/dev/null | sed -n 's/.*mining \([0-9.]*\) s.*/\1/p'
}

echo "| data | support | itemsets | 1 thread | 2 threads | peak memory (1 / 2) | mining 1 / 2 threads | speed-up (mining, end to end) |"
echo "|---|---|---|---|---|---|---|---|"
for set in "chess.dat 1600" "chess.dat 1200" "mushroom.dat 406" "mushroom.dat 200"; do
  read -r file support <<<"$set"
  : >t1.txt; : >t2.txt; : >m1.txt; : >m2.txt
  for ((r = 0; r < repeat; r++)); do
    for threads in 1 2; do
      timed "$mine" "$data/$file" --support "$support" --threads "$threads" >>"t$threads.txt"
      mining "$mine" "$data/$file" --support "$support" --threads "$threads" >>"m$threads.txt"
    done
  done
  itemsets=$(wc -l <itemsets.out)
  e1=$(cut -d' ' -f1 t1.txt | median); e2=$(cut -d' ' -f1 t2.txt | median)
  k1=$(cut -d' ' -f2 t1.txt | sort -n | tail -1); k2=$(cut -d' ' -f2 t2.txt | sort -n | tail -1)
  m1=$(median <m1.txt); m2=$(median <m2.txt)
  awk -v f="$file" -v s="$support" -v n="$itemsets" -v e1="$e1" -v e2="$e2" -v k1="$k1" \
    -v k2="$k2" -v m1="$m1" -v m2="$m2" 'BEGIN {
      printf "| %s | %s | %\047d | %.3f s | %.3f s | %.1f / %.1f MB | %.3f / %.3f s | %.2fx, %.2fx |\n",
        f, s, n, e1, e2, k1 / 1024, k2 / 1024, m1, m2, m1 / m2, e1 / e2 }'
done

echo
echo "Sparse sets (generated here, seed 42): default design against vertical$([ -n "$baseline" ] && echo " and the baseline")"
"$bin/gen-transactions" -t 88000 -i 16000 --zipf 1.0 -s 42 -o zipf.txt >/dev/null
"$bin/gen-transactions" -t 100000 -s 42 -o t100k.txt >/dev/null
echo "| data | support | itemsets | program | 1 thread | 2 threads | peak memory (1 / 2) |"
echo "|---|---|---|---|---|---|---|"
for set in "zipf.txt 10" "t100k.txt 12"; do
  read -r file support <<<"$set"
  programs=("auto:$mine" "vertical:$mine --design vertical")
  [ -n "$baseline" ] && programs+=("baseline:$baseline")
  for entry in "${programs[@]}"; do
    name="${entry%%:*}"; command="${entry#*:}"
    : >t1.txt; : >t2.txt
    for ((r = 0; r < repeat; r++)); do
      for threads in 1 2; do
        # shellcheck disable=SC2086
        timed $command "$file" --support "$support" --threads "$threads" >>"t$threads.txt"
      done
    done
    itemsets=$(wc -l <itemsets.out)
    e1=$(cut -d' ' -f1 t1.txt | median); e2=$(cut -d' ' -f1 t2.txt | median)
    k1=$(cut -d' ' -f2 t1.txt | sort -n | tail -1); k2=$(cut -d' ' -f2 t2.txt | sort -n | tail -1)
    awk -v f="$file" -v s="$support" -v n="$itemsets" -v p="$name" -v e1="$e1" -v e2="$e2" \
      -v k1="$k1" -v k2="$k2" 'BEGIN {
        printf "| %s | %s | %\047d | %s | %.3f s | %.3f s | %.1f / %.1f MB |\n",
          f, s, n, p, e1, e2, k1 / 1024, k2 / 1024 }'
  done
done
echo
echo "speed: $repeat runs each, medians; the files are in $out"
