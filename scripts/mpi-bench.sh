#!/usr/bin/env bash
# make mpi-bench: apriori-mpi against apriori-mine on this machine, end to
# end (mpirun started, the file read, the itemsets written with --output to
# a file). On chess at 1200, mushroom at 200 (DATA holds them) and a
# generated set of 2,000,000 T10I4-like rows over 1,000 items at 0.05%
# (gen-transactions -t GEN_ROWS -i 1000 -s 1, made once in OUT), it runs:
#   apriori-mine on 1 thread and on 2 x T threads;
#   apriori-mpi eclat (the default) on P processes of 1 thread, P = 1, 2,
#   4, ... and the cores, and on 2 processes of T threads;
#   apriori-mpi vertical (count distribution) on 1 and 4 processes of 1 thread;
#   and, for the launcher's own cost, mpirun -np P of a trivial MPI program
#   (apriori-mpi --version: MPI_Init, one agreement, MPI_Finalize) for each P.
# Beside the whole mpirun wall time it keeps the run's own time, from
# MPI_Init's return to the end of the rename (--times: run=), so that the
# targets can be read both ways.
# Repetitions are interleaved (each round runs every configuration once)
# after one untimed warm-up per set; every file written is compared with
# apriori-mine's. Prints a markdown table of medians (min to max) and the
# ratios; writes runs.csv, summary.csv, levels-*.csv, model.txt (the cost
# model fitted to these runs, scripts/mpi-model.awk) and mpi-bench.png/.svg.
# Usage: scripts/mpi-bench.sh BIN_DIR
# Environment: REPEAT (3), PROCESSES (1 2 4 ... cores), T (4), DATA
# (data/samples), OUT (build/mpi-bench), GEN_ROWS (2000000), MPIRUN_OPTIONS,
# QUICK=1 (one small run for CI: the generated set of 20,000 rows only, 1
# and 2 processes, 1 repetition), LATENCY (1e-6 s) and BANDWIDTH (1e10
# bytes/s) of the modelled network between nodes.
set -euo pipefail
export LC_ALL=C

# The model's network, checked before the long runs: a word or 0 would
# turn every predicted time into inf or nan.
number='^([0-9]+([.][0-9]*)?|[.][0-9]+)([eE][-+]?[0-9]+)?$'
check_number() {  # NAME VALUE SMALLEST-ALLOWED(0 or >0) MEANING
  if ! [[ $2 =~ $number ]] || ! awk -v v="$2" -v positive="$3" \
      'BEGIN { exit !(v + 0 < 1e300 && (positive == ">0" ? v + 0 > 0 : v + 0 >= 0)) }'; then
    echo "mpi-bench: $1=\"$2\": expected $4" >&2
    exit 2
  fi
}
check_number LATENCY "${LATENCY:-1e-6}" 0 "a number of seconds, 0 or more (such as 1e-6)"
check_number BANDWIDTH "${BANDWIDTH:-1e10}" ">0" "a number of bytes per second above 0 (such as 1e10)"

# The programs' folder, then what the scripts share (fail, the rounds, ...).
bin="$(cd "${1:?usage: scripts/mpi-bench.sh BIN_DIR}" && pwd)"
. "$(dirname "$0")/lib.sh"
out="${OUT:-$repo/build/mpi-bench}"
data="${DATA:-$repo/data/samples}"
cores="$(nproc)"
quick="${QUICK:-0}"
whole='^[1-9][0-9]{0,8}$'
if [ "$quick" = 1 ]; then
  repeat="${REPEAT:-1}" gen_rows="${GEN_ROWS:-20000}" wide="${T:-1}"
  default_processes="1 2"
else
  repeat="${REPEAT:-3}" gen_rows="${GEN_ROWS:-2000000}" wide="${T:-4}"
  default_processes="$(doubling_to "$cores")"
fi
read -r -a processes <<<"${PROCESSES:-$default_processes}"
for value in "$repeat" "$gen_rows" "$wide" "${processes[@]}"; do
  [[ "$value" =~ $whole ]] || status=2 fail "\"$value\" is not a whole number from 1 (REPEAT, GEN_ROWS, T, PROCESSES)"
done
need_programs apriori-mine apriori-mpi gen-transactions
command -v mpirun >/dev/null || fail "mpirun not found; run scripts/install-deps.sh mpi"
if [ "$quick" != 1 ]; then
  for file in chess.dat mushroom.dat; do
    [ -r "$data/$file" ] || fail "$data/$file is missing (DATA is the folder with chess.dat and mushroom.dat)"
  done
  data="$(cd "$data" && pwd)"
fi
# This machine only: shared memory between the processes, more processes
# than cores allowed, no binding of a process to one core (its threads
# would share it), and the ob1 messaging layer (UCX takes 0.2 s more to
# start here, with no network to gain it back on); as root Open MPI wants
# both settings below.
read -r -a mpirun_options <<<"${MPIRUN_OPTIONS:---oversubscribe --bind-to none --mca btl self,vader --mca pml ob1}"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
# Idle threads and processes sleep rather than spin.
export OMP_WAIT_POLICY="${OMP_WAIT_POLICY:-passive}"
enter "$out"
make_generated "$gen_rows"
# name|file|support
sets=("$generated|$generated|0.05%")
[ "$quick" = 1 ] || sets=("chess.dat|$data/chess.dat|1200" "mushroom.dat|$data/mushroom.dat|200" "${sets[@]}")
# tool|design|processes|threads
configs=("mine|auto|1|1" "mine|auto|1|$((2 * wide))")
for p in "${processes[@]}"; do configs+=("mpi|eclat|$p|1"); done
[ "$wide" -gt 1 ] && configs+=("mpi|eclat|2|$wide")
configs+=("mpi|vertical|1|1")
[ "$quick" = 1 ] || configs+=("mpi|vertical|4|1")
for p in "${processes[@]}"; do configs+=("launch|none|$p|1"); done

# One run: "wall load layout mining write run" in seconds, or the script
# stops; run is the program's own time (apriori-mine: its wall time).
run() {
  local file="$1" support="$2" tool="$3" design="$4" p="$5" t="$6" start end wall
  rm -f itemsets.out
  if [ "$tool" = mine ]; then
    start=$EPOCHREALTIME
    "$bin/apriori-mine" "$file" --support "$support" --threads "$t" -o itemsets.out --times 2>run.err ||
      fail "apriori-mine $file --support $support --threads $t failed: $(cat run.err)"
    end=$EPOCHREALTIME
    wall="$(elapsed "$start" "$end")"
    printf '%s ' "$wall"
    sed -n "s/^times: load \([0-9.]*\) s, layout \([0-9.]*\) s.*, mining \([0-9.]*\) s on .*, write \([0-9.]*\) s\$/\1 \2 \3 \4 $wall/p" run.err
  elif [ "$tool" = launch ]; then
    start=$EPOCHREALTIME
    mpirun "${mpirun_options[@]}" -np "$p" "$bin/apriori-mpi" --version >/dev/null 2>run.err ||
      fail "mpirun -np $p apriori-mpi --version failed: $(cat run.err)"
    end=$EPOCHREALTIME
    printf '%s 0 0 0 0 0\n' "$(elapsed "$start" "$end")"
    return
  else
    start=$EPOCHREALTIME
    mpirun "${mpirun_options[@]}" -np "$p" "$bin/apriori-mpi" "$file" --support "$support" \
      --design "$design" --threads "$t" --output itemsets.out --times 2>run.err ||
      fail "apriori-mpi -np $p $file --design $design --threads $t failed: $(cat run.err)"
    end=$EPOCHREALTIME
    awk -v wall="$(elapsed "$start" "$end")" '
      /^timings:/ {
        for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
        printf "%s %s %s %s %s %s\n", wall, v["load"], v["layout"], v["mining"], (v["write"] == "" ? 0 : v["write"]), v["run"]
      }' run.err
  fi
  if [ -n "${expected:-}" ]; then
    cmp -s itemsets.out "$expected" || fail "$tool $design -np $p --threads $t on $file wrote other bytes than apriori-mine"
  fi
}

echo "mpi-bench: ${#sets[@]} sets x ${#configs[@]} configurations, $repeat interleaved runs each; $cores cores (nproc)" >&2
declare -A reference
for entry in "${sets[@]}"; do
  IFS='|' read -r name file support <<<"$entry"
  # The warm-up: the file in the page cache; its output is the reference.
  expected="" run "$file" "$support" mine auto 1 1 >/dev/null
  mv itemsets.out "expected-$name.out"
  reference[$name]="expected-$name.out"
  # The level-wise designs write level by level: their reference, and the
  # per-level counts for the model's network term.
  "$bin/apriori-mine" "$file" --support "$support" --design vertical -o "expected-$name.vertical.out" ||
    fail "apriori-mine --design vertical on $file failed"
  mpirun "${mpirun_options[@]}" -np 1 "$bin/apriori-mpi" "$file" --support "$support" \
    --design vertical --output itemsets.out --times 2>levels.err || fail "vertical on $file failed: $(cat levels.err)"
  awk -v set="$name" 'BEGIN { print "set,level,candidates" }
    /^level=/ { for (i = 1; i <= NF; i++) { split($i, kv, "="); l[kv[1]] = kv[2] }
                printf "%s,%s,%s\n", set, l["level"], l["candidates"] }' levels.err >"levels-$name.csv"
done
rm -f levels.err

# One set in one round: every configuration, each compared with its reference.
round_of_set() {
  local name="$1" file="$2" support="$3" r="$4" config tool design p t reference_file
  local wall load layout mining write own
  for config in "${configs[@]}"; do
    IFS='|' read -r tool design p t <<<"$config"
    reference_file="${reference[$name]}"
    [ "$design" = vertical ] && reference_file="expected-$name.vertical.out"
    [ "$tool" = launch ] && reference_file=""
    expected="$reference_file" run "$file" "$support" "$tool" "$design" "$p" "$t" >row.txt
    read -r wall load layout mining write own <row.txt
    echo "$name,$support,$tool,$design,$p,$t,$r,$wall,$load,$layout,$mining,$write,$own" >>runs.csv
  done
}
echo "set,support,tool,design,processes,threads,repetition,wall,load,layout,mining,write,run" >runs.csv
each_round round_of_set
rm -f itemsets.out run.err row.txt expected-*.out

# Median, min and max per configuration; ratios to apriori-mpi eclat on 1
# process and to apriori-mine on 1 thread of the same set.
awk -F, "$awk_median"'
  NR == 1 { next }
  {
    key = $1 "," $2 "," $3 "," $4 "," $5 "," $6
    if (!(key in seen)) { seen[key] = 1; order[++n] = key; set[key] = $1 }
    walls[key] = walls[key] " " $8; loads[key] = loads[key] " " $9; layouts[key] = layouts[key] " " $10
    minings[key] = minings[key] " " $11; writes[key] = writes[key] " " $12; runs[key] = runs[key] " " $13
    if (!(key in lo) || $8 + 0 < lo[key]) lo[key] = $8 + 0
    if (!(key in hi) || $8 + 0 > hi[key]) hi[key] = $8 + 0
    if (!(key in runLo) || $13 + 0 < runLo[key]) runLo[key] = $13 + 0
  }
  END {
    print "set,support,tool,design,processes,threads,wallMedian,wallMin,wallMax,toMpi1,toMine1,load,layout,mining,write,runMedian,runMin"
    for (i = 1; i <= n; i++) {
      k = order[i]; split(k, f, ",")
      m[k] = median(walls[k])
      if (f[3] == "mpi" && f[4] == "eclat" && f[5] == 1 && f[6] == 1) mpi1[set[k]] = m[k]
      if (f[3] == "mine" && f[6] == 1) mine1[set[k]] = m[k]
    }
    for (i = 1; i <= n; i++) {
      k = order[i]
      printf "%s,%.6f,%.6f,%.6f,%.3f,%.3f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f\n", k, m[k], lo[k], hi[k],
        m[k] / mpi1[set[k]], m[k] / mine1[set[k]], median(loads[k]), median(layouts[k]),
        median(minings[k]), median(writes[k]), median(runs[k]), runLo[k]
    }
  }' runs.csv >summary.csv

date="$(date -u '+%Y-%m-%d %H:%M UTC')"
echo "## apriori-mpi on $cores cores (nproc), $date"
echo
echo "End to end with --output to a file; median of $repeat interleaved runs (min to max), seconds. Ratios: to apriori-mpi eclat -np 1, and to apriori-mine on 1 thread."
echo
echo "| data | program | processes x threads | seconds | min to max | / mpi -np 1 | / mine 1 thread | own run | load | layout | mining |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
shown=""
while IFS=, read -r name support tool design p t median lo hi toMpi toMine load layout mining write own ownMin; do
  [ "$name" = set ] && continue
  [ "$tool" = launch ] && continue
  label=""
  [ "$name" != "$shown" ] && { shown="$name"; label="$name at $support"; }
  program=$([ "$tool" = mine ] && echo "apriori-mine" || echo "apriori-mpi $design")
  printf '| %s | %s | %s x %s | %.3f | %.3f to %.3f | %.2f | %.2f | %.3f | %.3f | %.3f | %.3f |\n' \
    "$label" "$program" "$p" "$t" "$median" "$lo" "$hi" "$toMpi" "$toMine" "$own" "$load" "$layout" "$mining"
done <summary.csv
echo
echo "The launcher alone: mpirun -np P of a trivial MPI program (apriori-mpi --version), median (min) of $repeat, seconds:"
echo
awk -F, '$3 == "launch" && !seen[$5]++ { printf "- -np %s: %.3f (%.3f)\n", $5, $7, $8 }' summary.csv
echo
# The targets read two ways: the whole mpirun wall time, and the run's own
# time inside the program (MPI_Init's return to the end of the rename);
# best of the rounds.
echo "Targets (best of $repeat): whole wall time / the run's own time (--times run=)"
echo
echo "| set | -np 4 / -np 1 (0.4) | -np 2 / -np 1 (0.65) | -np 1 / mine 1 thread (1.25) | 2 x $wide / mine $((2 * wide)) threads (1.3) |"
echo "|---|---|---|---|---|"
awk -F, -v wide="$wide" '
  NR == 1 { next }
  $4 == "eclat" && $3 == "mpi" { wall[$1, $5 "x" $6] = $8; own[$1, $5 "x" $6] = $17 }
  $3 == "mine" { mine[$1, $6] = $8 }
  !($1 in seen) && $3 != "launch" { seen[$1] = 1; order[++n] = $1 }
  function pair(a, b, c, d) {
    return (a == "" || b == "" || b == 0) ? "-" : sprintf("%.2f / %.2f", a / b, (d == 0 ? 0 : c / d))
  }
  END {
    for (i = 1; i <= n; i++) {
      s = order[i]
      printf "| %s | %s | %s | %s | %s |\n", s,
        pair(wall[s, "4x1"], wall[s, "1x1"], own[s, "4x1"], own[s, "1x1"]),
        pair(wall[s, "2x1"], wall[s, "1x1"], own[s, "2x1"], own[s, "1x1"]),
        pair(wall[s, "1x1"], mine[s, 1], own[s, "1x1"], mine[s, 1]),
        pair(wall[s, "2x" wide], mine[s, 2 * wide], own[s, "2x" wide], mine[s, 2 * wide])
    }
  }' summary.csv

awk -v latency="${LATENCY:-1e-6}" -v bandwidth="${BANDWIDTH:-1e10}" -v cores="$cores" \
  -f "$here/mpi-model.awk" summary.csv levels-*.csv >model.txt || fail "the model failed"
echo
cat model.txt

if command -v gnuplot >/dev/null 2>&1; then
  gnuplot -e "summary='summary.csv'; pngfile='mpi-bench.png'; svgfile='mpi-bench.svg'; title='apriori-mpi on $cores cores, $date'" \
    "$here/mpi_bench.gp" || fail "gnuplot failed to draw the chart"
  echo "mpi-bench: chart in $out/mpi-bench.png and .svg" >&2
else
  echo "mpi-bench: gnuplot not installed; no chart (scripts/install-deps.sh plot)" >&2
fi
echo "mpi-bench: every run in $out/runs.csv, the figures in $out/summary.csv, the model in $out/model.txt" >&2
