#!/usr/bin/env bash
# Scaling of apriori-mpi over processes x threads, with repetitions, and the
# scaling model fitted to it. Usage: scripts/mpi-bench.sh BIN_DIR
# (make mpi-bench). Environment: REPEAT (3), PROCESSES ("1 2 4"), THREADS
# ("1 2"), DESIGN (count-distribution), OUT (build/mpi-bench), MPIRUN_OPTIONS,
# LATENCY (1e-6 s, a number from 0) and BANDWIDTH (1e10 bytes/s, a number above
# 0; anything else is refused before the first run) of the modelled network.
# Writes in OUT:
#   runs.csv     one row per run: processes,threads,repetition,wall,load,layout,mining,counting,generation,reduction
#   summary.csv  per processes x threads: medians (min, max) of mining, speed-up, and the split
#   levels-*.csv the candidates and times per level of one single-process run of each model set
#   model.txt    predicted speed-ups for P = 1 to 64 (scripts/mpi-model.awk)
#   mpi-bench.png / .svg  speed-up and split charts (scripts/mpi_bench.gp)
set -euo pipefail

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

bin="${1:?usage: scripts/mpi-bench.sh BIN_DIR}"
bin="$(cd "$bin" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
repeat="${REPEAT:-3}"
processes="${PROCESSES:-1 2 4}"
threads="${THREADS:-1 2}"
design="${DESIGN:-count-distribution}"
out="${OUT:-build/mpi-bench}"
# This machine only: shared memory between the processes, more processes
# than cores allowed; as root Open MPI wants both settings below.
read -r -a mpirun_options <<<"${MPIRUN_OPTIONS:---oversubscribe --mca btl self,vader}"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
# Waiting threads and processes sleep rather than spin: with more of them
# than cores, spinning ones take the cores from the ones with work.
export OMP_WAIT_POLICY="${OMP_WAIT_POLICY:-passive}"

command -v mpirun >/dev/null || { echo "mpi-bench: mpirun not found; run scripts/install-deps.sh mpi" >&2; exit 1; }
[ -x "$bin/apriori-mpi" ] || { echo "mpi-bench: $bin/apriori-mpi not built (make build)" >&2; exit 1; }
mkdir -p "$out"
cd "$out"

# The standard-sized sets: a T10I4D100K-like file (100,000 x 1,000) and a
# dense 3,200 x 75 file like the classic dense sets.
[ -s t10.txt ] || "$bin/gen-transactions" -t 100000 -i 1000 -T 10 -I 4 -s 1 -o t10.txt
[ -s dense.txt ] || "$bin/gen-transactions" -t 3200 -i 75 --dense --density 0.8 -s 1 -o dense.txt
bench_file=t10.txt
bench_support=1%

# One run; prints the "timings:" line's values as CSV: wall,load,layout,mining,counting,generation,reduction
run() {
  local p="$1" t="$2" file="$3" support="$4" log="$5"
  local start end
  start=$(date +%s.%N)
  mpirun "${mpirun_options[@]}" -np "$p" "$bin/apriori-mpi" "$file" --support "$support" \
    --design "$design" --threads "$t" --output /dev/null --timings 2>"$log"
  end=$(date +%s.%N)
  awk -v wall="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')" '
    /^timings:/ {
      for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
      printf "%.6f,%s,%s,%s,%s,%s,%s\n", wall, v["load"], v["layout"], v["mining"], v["counting"], v["generation"], v["reduction"]
    }' "$log"
}

# Levels of one single-process run of each model set, for the model.
levels() {
  local file="$1" support="$2" name="$3"
  mpirun "${mpirun_options[@]}" -np 1 "$bin/apriori-mpi" "$file" --support "$support" \
    --design "$design" --threads 1 --output /dev/null --timings 2>"levels-$name.log"
  awk -v set="$name" -v support="$support" '
    BEGIN { print "set,support,transactions,level,candidates,compute,generation,reduction" }
    /^timings:/ { for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] } }
    /^level=/ {
      for (i = 1; i <= NF; i++) { split($i, kv, "="); l[kv[1]] = kv[2] }
      printf "%s,%s,%s,%s,%s,%s,%s,%s\n", set, support, v["transactions"], l["level"], l["candidates"], l["compute"], l["generation"], l["reduction"]
    }' "levels-$name.log" >"levels-$name.csv"
}

echo "mpi-bench: $design on $bench_file at $bench_support; processes: $processes; threads: $threads; $repeat repetitions (interleaved)" >&2
echo "processes,threads,repetition,wall,load,layout,mining,counting,generation,reduction" >runs.csv
# One untimed warm-up (file cache, Open MPI's first start), then the
# repetitions round-robin over the configurations, so that drift of a shared
# machine spreads over all of them.
run 1 1 "$bench_file" "$bench_support" warmup.log >/dev/null
for r in $(seq 1 "$repeat"); do
  for p in $processes; do
    for t in $threads; do
      printf '  repetition %s: %s processes x %s threads\n' "$r" "$p" "$t" >&2
      row="$(run "$p" "$t" "$bench_file" "$bench_support" "run-$p-$t-$r.log")"
      [ -n "$row" ] || { echo "mpi-bench: run failed:" >&2; cat "run-$p-$t-$r.log" >&2; exit 1; }
      echo "$p,$t,$r,$row" >>runs.csv
    done
  done
done

# Median, min and max per configuration; speed-up over 1 process x 1 thread.
awk -F, '
  function median(list,   n, a, i, j, x) {
    n = split(list, a, " ")
    for (i = 2; i <= n; i++) { x = a[i] + 0; for (j = i - 1; j >= 1 && a[j] + 0 > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  NR == 1 { next }
  {
    key = $1 "," $2
    if (!(key in seen)) { seen[key] = 1; order[++n] = key }
    mining[key] = mining[key] " " $7; wall[key] = wall[key] " " $4
    counting[key] = counting[key] " " $8; generation[key] = generation[key] " " $9; reduction[key] = reduction[key] " " $10
    if (!(key in lo) || $7 < lo[key]) lo[key] = $7
    if (!(key in hi) || $7 > hi[key]) hi[key] = $7
  }
  END {
    print "processes,threads,miningMedian,miningMin,miningMax,speedUp,efficiency,countingMedian,generationMedian,reductionMedian,wallMedian"
    base = median(mining["1,1"])
    for (i = 1; i <= n; i++) {
      k = order[i]; split(k, pt, ",")
      m = median(mining[k])
      printf "%s,%.6f,%.6f,%.6f,%.3f,%.3f,%.6f,%.6f,%.6f,%.3f\n", k, m, lo[k], hi[k], base / m, base / m / (pt[1] * pt[2]),
        median(counting[k]), median(generation[k]), median(reduction[k]), median(wall[k])
    }
  }' runs.csv >summary.csv

echo >&2
echo "== summary.csv (seconds; speed-up of the mining time over 1 process x 1 thread) ==" >&2
column -s, -t summary.csv >&2 || cat summary.csv >&2

# The model's inputs: the levels of single-process runs of the standard-sized sets.
levels t10.txt 1% t10-1pc
levels t10.txt 0.5% t10-0.5pc
levels dense.txt 60% dense-60pc
awk -v latency="${LATENCY:-1e-6}" -v bandwidth="${BANDWIDTH:-1e10}" -f "$here/mpi-model.awk" \
  levels-t10-1pc.csv levels-t10-0.5pc.csv levels-dense-60pc.csv | tee model.txt >&2

if command -v gnuplot >/dev/null 2>&1; then
  gnuplot -e "summary='summary.csv'; pngfile='mpi-bench.png'; svgfile='mpi-bench.svg'; title='apriori-mpi $design, $bench_file at $bench_support'" \
    "$here/mpi_bench.gp"
  echo "mpi-bench: chart in $out/mpi-bench.png and .svg" >&2
else
  echo "mpi-bench: gnuplot not installed; no chart (scripts/install-deps.sh plot)" >&2
fi
echo "mpi-bench: CSV in $out/runs.csv and $out/summary.csv, model in $out/model.txt" >&2
