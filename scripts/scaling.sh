#!/usr/bin/env bash
# make scaling: how apriori-mine's default design scales with threads. It
# runs apriori-mine (design auto) on 1, 2, 4, ... threads and the core count
# over three sets: chess at 1200, mushroom at 200 (DATA holds them) and a
# generated set of 2,000,000 T10I4-like rows over 1,000 items at 0.05%
# (gen-transactions -t 2000000 -i 1000 -s 1, made once in OUT); each both end
# to end (the whole process, the itemsets written with -o to a file) and the
# mining alone (--count --times). The repetitions are interleaved (each
# round runs every configuration once), after one untimed warm-up per set.
# Prints a markdown table of median seconds (min, max), speed-up and
# efficiency; writes runs.csv, scaling.csv and scaling.png/.svg into OUT.
# Usage: scripts/scaling.sh BIN_DIR
# Environment: REPEAT (5), THREADS ("1 2 4 ... and the cores"), DATA
# (data/samples), OUT (build/scaling), GEN_ROWS (2000000: the generated
# set's rows; a quick check: REPEAT=1 THREADS="1 2" GEN_ROWS=20000),
# OMP_WAIT_POLICY (passive).
set -euo pipefail
# Decimal points in the times, whatever the locale.
export LC_ALL=C
bin="$(cd "${1:?usage: scripts/scaling.sh BIN_DIR}" && pwd)"
. "$(dirname "$0")/lib.sh"
out="${OUT:-$repo/build/scaling}"
data="${DATA:-$repo/data/samples}"
repeat="${REPEAT:-5}"
gen_rows="${GEN_ROWS:-2000000}"
cores="$(nproc)"
# Idle threads sleep rather than spin: on a shared machine a spinning thread
# takes the core from one with work (OMP_WAIT_POLICY=active to measure that).
export OMP_WAIT_POLICY="${OMP_WAIT_POLICY:-passive}"

whole='^[1-9][0-9]{0,8}$'
[[ "$repeat" =~ $whole ]] || status=2 fail "REPEAT=\"$repeat\": a whole number from 1"
[[ "$gen_rows" =~ $whole ]] || status=2 fail "GEN_ROWS=\"$gen_rows\": a whole number from 1"
if [ -z "${THREADS:-}" ]; then
  read -r -a threads <<<"$(doubling_to "$cores")"
else
  read -r -a threads <<<"$THREADS"
  [ "${#threads[@]}" -gt 0 ] || status=2 fail "THREADS=\"$THREADS\": give thread counts, e.g. \"1 2 4\""
  for t in "${threads[@]}"; do
    [[ "$t" =~ $whole ]] || status=2 fail "THREADS=\"$THREADS\": \"$t\" is not a whole number from 1"
  done
  # Ascending, each once: the first is the baseline of the speed-ups.
  mapfile -t threads < <(printf '%s\n' "${threads[@]}" | sort -n -u)
fi
need_programs apriori-mine gen-transactions
for file in chess.dat mushroom.dat; do
  [ -r "$data/$file" ] || fail "$data/$file is missing (DATA is the folder with chess.dat and mushroom.dat)"
done
data="$(cd "$data" && pwd)"
enter "$out"
mine="$bin/apriori-mine"
make_generated "$gen_rows"
# name|file|support
sets=("chess.dat|$data/chess.dat|1200" "mushroom.dat|$data/mushroom.dat|200"
      "$generated|$generated|0.05%")
modes=("end-to-end" "mining")

# One run; prints its seconds, or stops the script with apriori-mine's message.
run() {
  local file="$1" support="$2" mode="$3" t="$4" start end
  if [ "$mode" = end-to-end ]; then
    rm -f itemsets.out
    start=$EPOCHREALTIME
    "$mine" "$file" --support "$support" --threads "$t" -o itemsets.out 2>run.err ||
      fail "failed: apriori-mine $file --support $support --threads $t -o itemsets.out: $(cat run.err)"
    end=$EPOCHREALTIME
    elapsed "$start" "$end"
    echo
  else
    "$mine" "$file" --support "$support" --threads "$t" --count --times >count.out 2>run.err ||
      fail "failed: apriori-mine $file --support $support --threads $t --count --times: $(cat run.err)"
    sed -n 's/.*, mining \([0-9.]*\) s on .*/\1/p' run.err
  fi
}

date="$(date -u '+%Y-%m-%d %H:%M UTC')"
echo "scaling: ${#sets[@]} sets x ${#modes[@]} modes x threads ${threads[*]}, $repeat runs each, interleaved; $cores cores" >&2
declare -A itemsets design
for entry in "${sets[@]}"; do
  IFS='|' read -r name file support <<<"$entry"
  # The warm-up: the file in the page cache, the program's first start.
  run "$file" "$support" mining "${threads[0]}" >/dev/null
  itemsets[$name]="$(sed -n 's/^total: //p' count.out)"
  design[$name]="$(sed -n 's/.*layout [0-9.]* s (\([a-z-]*\).*/\1/p' run.err)"
done

# One set in one round: every mode on every thread count.
round_of_set() {
  local name="$1" file="$2" support="$3" r="$4" mode t seconds
  for mode in "${modes[@]}"; do
    for t in "${threads[@]}"; do
      seconds="$(run "$file" "$support" "$mode" "$t")"
      [ -n "$seconds" ] || fail "no time from apriori-mine $file --support $support --threads $t ($mode)"
      echo "$name,$support,$mode,$t,$r,$seconds" >>runs.csv
    done
  done
}
echo "set,support,mode,threads,repetition,seconds" >runs.csv
each_round round_of_set
rm -f itemsets.out

# Median, min and max per set, mode and thread count, in the order they ran;
# the speed-up is over the first (smallest) thread count of the same set and
# mode, the efficiency that speed-up over the threads' ratio; both empty
# where a median is 0 (mining alone is timed to the millisecond).
awk -F, "$awk_median"'
  NR == 1 { next }
  {
    key = $1 "," $2 "," $3 "," $4
    if (!(key in seen)) { seen[key] = 1; order[++n] = key; line[key] = $1 "," $3; thread[key] = $4 }
    times[key] = times[key] " " $6; runs[key]++
    if (!(key in lo) || $6 + 0 < lo[key]) lo[key] = $6 + 0
    if (!(key in hi) || $6 + 0 > hi[key]) hi[key] = $6 + 0
  }
  END {
    print "set,support,mode,threads,runs,medianSeconds,minSeconds,maxSeconds,speedUp,efficiency"
    for (i = 1; i <= n; i++) {
      k = order[i]; m = median(times[k])
      if (!(line[k] in base)) { base[line[k]] = m; baseThreads[line[k]] = thread[k] }
      # --times gives milliseconds: a run below one has no speed-up to show.
      speedUp = efficiency = ""
      if (m > 0 && base[line[k]] > 0) {
        speedUp = sprintf("%.3f", base[line[k]] / m)
        efficiency = sprintf("%.3f", base[line[k]] / m * baseThreads[line[k]] / thread[k])
      }
      printf "%s,%d,%.6f,%.6f,%.6f,%s,%s\n", k, runs[k], m, lo[k], hi[k], speedUp, efficiency
    }
  }' runs.csv >scaling.csv

# The table: the data set (its support, itemsets and design) on its first
# row, the mode on the first row of its own.
runs_word=$([ "$repeat" -eq 1 ] && echo "1 run" || echo "$repeat interleaved runs")
echo "## apriori-mine scaling on $cores cores (nproc), $date"
echo
echo "Design auto; median of $runs_word (min to max) in seconds; speed-up over ${threads[0]} thread(s); OMP_WAIT_POLICY=$OMP_WAIT_POLICY."
echo
echo "| data | mode | threads | seconds | min to max | speed-up | efficiency |"
echo "|---|---|---|---|---|---|---|"
shown_set="" shown_mode=""
while IFS=, read -r name support mode t n median lo hi speedUp efficiency; do
  [ "$name" = set ] && continue
  set_label="" mode_label=""
  if [ "$name" != "$shown_set" ]; then
    shown_set="$name"
    set_label="$name at $support ($(printf '%s' "${itemsets[$name]:-?}" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta') itemsets, ${design[$name]:-?})"
  fi
  if [ "$name,$mode" != "$shown_mode" ]; then
    shown_mode="$name,$mode"
    mode_label=$([ "$mode" = mining ] && echo "mining alone" || echo "end to end")
  fi
  awk -v l="$set_label" -v m="$mode_label" -v t="$t" -v s="$median" -v lo="$lo" -v hi="$hi" \
    -v u="$speedUp" -v e="$efficiency" \
    'BEGIN {
      if (u == "") { u = "-"; e = "-" } else { u = sprintf("%.2fx", u); e = sprintf("%.2f", e) }
      printf "| %s | %s | %s | %.3f | %.3f to %.3f | %s | %s |\n", l, m, t, s, lo, hi, u, e }'
done <scaling.csv
rm -f count.out run.err

if command -v gnuplot >/dev/null 2>&1; then
  lines=""
  for entry in "${sets[@]}"; do
    for mode in "${modes[@]}"; do lines="$lines ${entry%%|*}:$mode"; done
  done
  gnuplot -e "summary='scaling.csv'; pngfile='scaling.png'; svgfile='scaling.svg'; lines='${lines# }'; maxThreads=${threads[-1]}; threadTics='$(IFS=,; echo "${threads[*]}")'; title='apriori-mine (design auto) on $cores cores, $date'" \
    "$here/scaling.gp" || fail "gnuplot failed to draw the chart"
  echo "scaling: chart in $out/scaling.png and .svg" >&2
else
  echo "scaling: gnuplot is not installed, so there is no chart (scripts/install-deps.sh plot)" >&2
fi
echo "scaling: every run in $out/runs.csv, the figures in $out/scaling.csv" >&2
