#!/usr/bin/env bash
# apriori-mine writing itemsets to a file on several threads (the eclat
# design writing each part at its own offset), against one thread: end to
# end, interleaved, best of REPEAT; the same bytes on every thread count for
# every target and output form; peak memory; how evenly the threads walked
# (the busiest one's CPU over the mean, from --times); small runs on 1 and 2
# threads. BASELINE names another apriori-mine to time beside this one on
# one thread (today's against an older build). BIG=1 adds outputs of 1.4 to
# 7 GB (written into OUT one at a time, then removed): peak memory on 8
# threads, and the same bytes as one thread.
# Usage: scripts/parallel-output.sh BIN_DIR
# Environment: REPEAT (3), OUT (build/parallel-output), DATA (data/samples),
# BASELINE (optional), BIG (optional).
set -euo pipefail
bin="$(cd "${1:?usage: scripts/parallel-output.sh BIN_DIR}" && pwd)"
. "$(dirname "$0")/lib.sh"
repeat="${REPEAT:-3}"
out="${OUT:-$repo/build/parallel-output}"
data="$(cd "${DATA:-$repo/data/samples}" && pwd)"
baseline="${BASELINE:-}"
[[ "$repeat" =~ ^[1-9][0-9]*$ ]] || status=2 fail "REPEAT=\"$repeat\": a whole number from 1"
need_time
need_programs apriori-mine gen-transactions
enter "$out"
mine="$bin/apriori-mine"
cores=$(nproc)
wide=$((cores < 8 ? cores : 8))
[ -f gen2m.txt ] || "$bin/gen-transactions" -t 2000000 -i 1000 -o gen2m.txt >/dev/null

# Wall milliseconds of one run writing a new file, then its peak memory in KB.
timed() {
  rm -f itemsets.out
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o memory.txt "$@" -o itemsets.out >/dev/null 2>run.err ||
    fail "failed: $* (see $out/run.err)"
  end=$(date +%s%N)
  echo "$(((end - start) / 1000)) $(cat memory.txt)"
}
best() { sort -n | head -1 | awk '{printf "%.1f", $1 / 1000}'; }
peak() { awk '{if ($2 > m) m = $2} END {printf "%.1f", m / 1024}'; }

echo "nproc $cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "End to end, itemsets to a new file, best of $repeat (interleaved), ms:"
echo "| data | support | 1 thread | 2 threads | $wide threads | 2 / 1 | $wide / 1 | peak memory at $wide threads |$([ -n "$baseline" ] && echo " baseline, 1 thread |")"
echo "|---|---|---|---|---|---|---|---|$([ -n "$baseline" ] && echo "---|")"
for set in "$data/chess.dat 1200" "$data/mushroom.dat 200" "gen2m.txt 0.05%"; do
  read -r file support <<<"$set"
  : >t1.txt; : >t2.txt; : >tw.txt; : >tb.txt
  for ((r = 0; r < repeat; r++)); do
    timed "$mine" "$file" --support "$support" --threads 1 >>t1.txt
    timed "$mine" "$file" --support "$support" --threads 2 >>t2.txt
    timed "$mine" "$file" --support "$support" --threads "$wide" >>tw.txt
    [ -n "$baseline" ] && timed "$baseline" "$file" --support "$support" --threads 1 >>tb.txt
  done
  t1=$(best <t1.txt); t2=$(best <t2.txt); tw=$(best <tw.txt)
  awk -v f="$(basename "$file")" -v s="$support" -v a="$t1" -v b="$t2" -v c="$tw" -v w="$wide" \
    -v m="$(peak <tw.txt)" -v base="$([ -n "$baseline" ] && best <tb.txt)" 'BEGIN {
      printf "| %s | %s | %.1f | %.1f | %.1f | %.2f | %.2f | %s MB |", f, s, a, b, c, b / a, c / a, m
      if (base != "") printf " %.1f (this one %.2f of it) |", base, a / base
      printf "\n" }'
done

echo
echo "The same bytes on 1 to $cores threads (chess.dat at 1600, 38 MB of text):"
for target in all closed maximal; do
  for form in text csv jsonl; do
    "$mine" "$data/chess.dat" --support 1600 --target "$target" --output-format "$form" --threads 1 -o one.out
    for ((threads = 2; threads <= cores; threads++)); do
      "$mine" "$data/chess.dat" --support 1600 --target "$target" --output-format "$form" \
        --threads "$threads" -o many.out
      cmp -s one.out many.out || { echo "DIFFER: $target $form on $threads threads" >&2; exit 1; }
    done
    echo "  $target, $form: the same bytes"
  done
done
rm -f one.out many.out

echo
echo "How evenly the threads walked and wrote: the busiest one's CPU over the mean (--times),"
echo "median of $((repeat * 5)) runs, the thread counts in turn; load average $(cut -d' ' -f1-3 /proc/loadavg):"
for set in "$data/chess.dat 1200" "$data/mushroom.dat 200" "gen2m.txt 0.05%"; do
  read -r file support <<<"$set"
  : >balance.txt
  for ((r = 0; r < repeat * 5; r++)); do
    for threads in 8 14; do
      "$mine" "$file" --support "$support" --threads "$threads" -o itemsets.out --times 2>times.txt
      awk -v t="$threads" '/^design/ {
        line = t
        for (pass = 0; pass < 2; pass++) {
          lead = pass == 0 ? "walking CPU by thread " : "writing CPU by thread "
          at = index($0, lead); if (at == 0) { line = line " - -"; continue }
          split(substr($0, at + length(lead)), v, " ")
          sum = 0; most = 0; n = 0
          for (i = 1; v[i] != "s" && v[i] != "s;"; i++) { sum += v[i]; if (v[i] > most) most = v[i]; n++ }
          line = line (sum > 0 ? sprintf(" %.3f %.4f", most / (sum / n), sum / n) : " - -")
        }
        print line }' times.txt >>balance.txt
    done
  done
  for threads in 8 14; do
    median() { awk -v t="$threads" -v k="$1" '$1 == t && $k != "-" { print $k }' balance.txt | sort -g |
      awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print v[int((NR + 1) / 2)] }'; }
    echo "  $(basename "$file") at $support, $threads threads: walking $(median 2) (mean $(median 3) s)," \
      "writing $(median 4) (mean $(median 5) s)"
  done
done

if [ -n "${BIG:-}" ]; then
  echo
  echo "Big outputs on 8 threads against one (written here one at a time, then removed):"
  for set in "chess.dat 900" "chess.dat 800" "chess.dat 700" "mushroom.dat 100"; do
    read -r file support <<<"$set"
    "$mine" "$data/$file" --support "$support" --threads 1 -o big.out
    one=$(md5sum <big.out | cut -d' ' -f1)
    bytes=$(stat -c %s big.out)
    rm -f big.out
    /usr/bin/time -f '%M' -o memory.txt "$mine" "$data/$file" --support "$support" --threads 8 \
      -o big.out --times 2>times.txt
    many=$(md5sum <big.out | cut -d' ' -f1)
    rm -f big.out
    [ "$one" = "$many" ] || { echo "DIFFER: $file at $support on 8 threads" >&2; exit 1; }
    echo "  $file at $support: $bytes bytes, the same on 8 threads; peak memory" \
      "$(awk '{printf "%.1f MB", $1 / 1024}' memory.txt); $(grep -o 'records [^;]*' times.txt)"
  done
fi

echo
echo "Small runs, 1 and 2 threads, best of $((repeat * 5)), ms:"
for set in "chess.dat 2480" "chess.dat 2200" "chess.dat 2000" "chess.dat 1800" "chess.dat 1600" "mushroom.dat 800" "mushroom.dat 406"; do
  read -r file support <<<"$set"
  : >t1.txt; : >t2.txt
  for ((r = 0; r < repeat * 5; r++)); do
    timed "$mine" "$data/$file" --support "$support" --threads 1 >>t1.txt
    timed "$mine" "$data/$file" --support "$support" --threads 2 >>t2.txt
  done
  t1=$(best <t1.txt); t2=$(best <t2.txt)
  awk -v f="$file" -v s="$support" -v a="$t1" -v b="$t2" \
    'BEGIN { printf "  %s at %s: %.1f and %.1f (2 / 1 = %.2f)\n", f, s, a, b, b / a }'
done
rm -f itemsets.out memory.txt run.err times.txt balance.txt t1.txt t2.txt tw.txt tb.txt
