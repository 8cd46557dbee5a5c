# The cost model of apriori-mpi, fitted to the runs of scripts/mpi-bench.sh
# on this machine. On P processes of one thread:
#   wall(P) = whole + shared / P + c x (P - 1) + network(P)
# from the single-process run's phases (--times):
#   eclat              whole = wall - mining: mpirun's start, and reading and
#                      laying out every row, which every process does itself;
#                      shared = mining (the branches, their formatting and
#                      writing);
#   count distribution whole = wall - load - layout - mining (the start);
#                      shared = load + layout + mining (each process reads,
#                      lays out and counts its share);
# c, the cost each further process adds (the machine's memory and page
# cache shared, the handout, the collectives), fitted by least squares to
# the runs on several processes, but fewer than the cores: on a shared
# machine a run on every core measures the other users' load too. Between nodes, network(P):
#   eclat              2 x latency per unit handed out (16 a process) and
#                      ceil(log2 P) x latency for the sizes' allreduce;
#   count distribution per level, ceil(log2 P) x (latency + 8 bytes x C_k /
#                      bandwidth) for the sum of C_k candidates' counts.
# Count distribution keeps a share of the rows in each process: it is the
# design once every row no longer fits one process (auto's switch).
# Input: summary.csv and levels-*.csv of scripts/mpi-bench.sh.
# Usage: awk -v latency=1e-6 -v bandwidth=1e10 -v cores=N -f mpi-model.awk summary.csv levels-*.csv
function isNumber(text) { return text ~ /^([0-9]+([.][0-9]*)?|[.][0-9]+)([eE][-+]?[0-9]+)?$/ }
BEGIN {
  FS = ","
  if (latency == "") latency = 1e-6
  if (bandwidth == "") bandwidth = 1e10
  # A word or 0 would make every predicted time inf or nan.
  if (!isNumber(latency) || latency + 0 >= 1e300) {
    printf "mpi-model.awk: latency=\"%s\": expected a number of seconds, 0 or more (such as 1e-6)\n", latency > "/dev/stderr"
    bad = 1
    exit 2
  }
  if (!isNumber(bandwidth) || bandwidth + 0 <= 0 || bandwidth + 0 >= 1e300) {
    printf "mpi-model.awk: bandwidth=\"%s\": expected a number of bytes per second above 0 (such as 1e10)\n", bandwidth > "/dev/stderr"
    bad = 1
    exit 2
  }
  latency += 0
  bandwidth += 0
}
FNR == 1 { kind = ($2 == "level") ? "levels" : "summary"; next }
kind == "levels" { levels[$1]++; cand[$1, levels[$1]] = $3 + 0; next }
# summary.csv: set,support,tool,design,processes,threads,wallMedian,wallMin,wallMax,toMpi1,toMine1,load,layout,mining,write
$3 == "mpi" && $6 == 1 {
  if (!($1 in seenSet)) { seenSet[$1] = 1; sets[++nsets] = $1; support[$1] = $2 }
  key = $1 SUBSEP $4
  measured[key, $5 + 0] = $7 + 0
  if ($5 == 1) { wall1[key] = $7 + 0; load1[key] = $12 + 0; layout1[key] = $13 + 0; mining1[key] = $14 + 0 }
  else { more[key] = more[key] " " $5 }
}
function rounds(p,   r) { r = 0; while (2 ^ r < p) r++; return r }
function network(set, design, p,   k, sum) {
  if (p < 2) return 0
  if (design == "eclat") return 2 * latency * 16 + rounds(p) * latency
  for (k = 1; k <= levels[set]; k++) sum += rounds(p) * (latency + 8 * cand[set, k] / bandwidth)
  return sum
}
# whole and shared from the single-process run, c from the others.
function fit(set, design,   key, n, list, i, p, r, num, den) {
  key = set SUBSEP design
  if (!(key in wall1)) return 0
  if (design == "eclat") { whole[key] = wall1[key] - mining1[key]; shared[key] = mining1[key] }
  else {
    whole[key] = wall1[key] - load1[key] - layout1[key] - mining1[key]
    shared[key] = load1[key] + layout1[key] + mining1[key]
  }
  if (whole[key] < 0) whole[key] = 0
  n = split(more[key], list, " ")
  for (i = 1; i <= n; i++) {
    p = list[i] + 0
    if (cores != "" && p >= cores + 0) continue
    r = measured[key, p] - whole[key] - shared[key] / p
    num += r * (p - 1); den += (p - 1) ^ 2
  }
  c[key] = den > 0 ? num / den : 0
  if (c[key] < 0) c[key] = 0
  return 1
}
function predict(set, design, p,   key) {
  key = set SUBSEP design
  return whole[key] + shared[key] / p + c[key] * (p - 1) + network(set, design, p)
}
END {
  if (bad) exit 2
  printf "Cost model fitted to these runs (%s cores; wall(P) = whole + shared / P + c x (P - 1) on P processes of one thread; network between nodes: latency %g s, bandwidth %g bytes/s)\n", (cores == "" ? "?" : cores), latency, bandwidth
  for (i = 1; i <= nsets; i++) {
    set = sets[i]
    printf "\n%s at %s\n", set, support[set]
    have["eclat"] = fit(set, "eclat")
    have["vertical"] = fit(set, "vertical")
    for (d = 1; d <= 2; d++) {
      design = d == 1 ? "eclat" : "vertical"
      if (!have[design]) continue
      key = set SUBSEP design
      printf "  %-8s whole %.3f s, shared %.3f s, c %.4f s a process\n", design, whole[key], shared[key], c[key]
    }
    printf "  %6s %10s %10s %10s %10s  %s\n", "P", "eclat", "measured", "vertical", "measured", "faster"
    crossing = 0
    for (p = 1; p <= 64; p *= 2) {
      e = have["eclat"] ? predict(set, "eclat", p) : -1
      v = have["vertical"] ? predict(set, "vertical", p) : -1
      me = ((set SUBSEP "eclat", p) in measured) ? sprintf("%.3f", measured[set SUBSEP "eclat", p]) : "-"
      mv = ((set SUBSEP "vertical", p) in measured) ? sprintf("%.3f", measured[set SUBSEP "vertical", p]) : "-"
      faster = (e >= 0 && v >= 0) ? (v < e ? "count distribution" : "eclat") : "-"
      if (faster == "count distribution" && !crossing) crossing = p
      es = (e >= 0) ? sprintf("%.3f", e) : "-"
      vs = (v >= 0) ? sprintf("%.3f", v) : "-"
      printf "  %6d %10s %10s %10s %10s  %s\n", p, es, me, vs, mv, faster
    }
    if (have["eclat"] && have["vertical"]) {
      if (crossing) {
        printf "  count distribution is faster from P = %d: eclat's whole part (%.3f s) is more than count distribution's time there\n", crossing, whole[set SUBSEP "eclat"]
      } else {
        printf "  eclat is faster at every P up to 64; count distribution is the design when the rows do not fit one process\n"
      }
    }
    if (have["eclat"]) {
      key = set SUBSEP "eclat"
      best = 1
      for (p = 2; p <= 64; p++) if (predict(set, "eclat", p) < predict(set, "eclat", best)) best = p
      bound = (whole[key] > 0) ? (whole[key] + shared[key]) / whole[key] : 0
      printf "  eclat is fastest at P = %d (%.3f s); its speed-up bound, however many processes: %.1f\n", best, predict(set, "eclat", best), bound
    }
  }
}
