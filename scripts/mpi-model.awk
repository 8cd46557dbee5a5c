# The cost model of apriori-mpi, fitted to the runs of scripts/mpi-bench.sh
# on this machine. For each set and design, the end-to-end time on P
# processes of one thread is fitted (least squares over the measured P) as
#   wall(P) = s + w / P
# s: what every process does whole: mpirun's start, and for eclat reading
#    and laying out every row (each process holds them all) and building the
#    root; w: the work the processes share (eclat's branches, formatting and
#    writing; count distribution's counting). Between nodes add the network:
#   eclat              2 x latency per unit handed out (16 a process), shared
#                      by the processes, and one allreduce of the unit sizes;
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
# summary.csv: set,support,tool,design,processes,threads,wallMedian,...
$3 == "mpi" && $6 == 1 {
  key = $1 SUBSEP $4
  if (!((key) in points)) {
    if (!($1 in seenSet)) { seenSet[$1] = 1; sets[++nsets] = $1; support[$1] = $2 }
  }
  k = ++points[key]
  px[key, k] = 1 / $5
  py[key, k] = $7 + 0
  measured[key, $5] = $7 + 0
}
function rounds(p,   r) { r = 0; while (2 ^ r < p) r++; return r }
# Least squares of wall = s + w x (1 / P) over two or more process counts.
function fit(key,   n, i, sx, sy, sxx, sxy, d) {
  n = points[key]
  # One process count alone fits no line.
  if (n < 2) return 0
  for (i = 1; i <= n; i++) { sx += px[key, i]; sy += py[key, i]; sxx += px[key, i] ^ 2; sxy += px[key, i] * py[key, i] }
  d = n * sxx - sx * sx
  w[key] = d > 0 ? (n * sxy - sx * sy) / d : 0
  # Noise on a run with nothing to share can tilt the line the wrong way.
  if (w[key] < 0) w[key] = 0
  s[key] = (sy - w[key] * sx) / n
  return 1
}
function network(set, design, p,   k, sum) {
  if (p < 2) return 0
  if (design == "eclat") return 2 * latency * 16 + rounds(p) * latency
  for (k = 1; k <= levels[set]; k++) sum += rounds(p) * (latency + 8 * cand[set, k] / bandwidth)
  return sum
}
function predict(set, design, p,   key) {
  key = set SUBSEP design
  return s[key] + w[key] / p + network(set, design, p)
}
END {
  if (bad) exit 2
  printf "Cost model fitted to these runs (%s cores; wall(P) = s + w / P, one thread a process; network between nodes: latency %g s, bandwidth %g bytes/s)\n", (cores == "" ? "?" : cores), latency, bandwidth
  for (i = 1; i <= nsets; i++) {
    set = sets[i]
    printf "\n%s at %s\n", set, support[set]
    have["eclat"] = fit(set SUBSEP "eclat")
    have["vertical"] = fit(set SUBSEP "vertical")
    for (d = 1; d <= 2; d++) {
      design = d == 1 ? "eclat" : "vertical"
      if (!have[design]) continue
      key = set SUBSEP design
      extra = (design == "eclat") ? "" : sprintf(", %d levels", levels[set])
      printf "  %-8s s = %.3f s (whole in every process), w = %.3f s (shared)%s\n", design, s[key], w[key], extra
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
        printf "  count distribution is faster from P = %d: eclat's whole part (%.3f s) is more than all of count distribution's time there\n", crossing, s[set SUBSEP "eclat"]
      } else {
        printf "  eclat is faster at every P up to 64; count distribution is the design when the rows do not fit one process\n"
      }
      if (s[set SUBSEP "eclat"] > 0) printf "  eclat's speed-up bound, however many processes: %.1f\n", (s[set SUBSEP "eclat"] + w[set SUBSEP "eclat"]) / s[set SUBSEP "eclat"]
    }
  }
}
