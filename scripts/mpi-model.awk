# The scaling model of apriori-mpi (count distribution), fitted to measured
# single-process runs. Per level k with C_k candidates over N transactions,
# on P processes of T threads:
#   computation   a x C_k x N / (P x T)                      (counting, shared out)
#   generation    g_k                                         (every process makes every candidate)
#   communication ceil(log2 P) x (latency + 8 bytes x C_k / bandwidth)   (one allreduce of int64 counts)
# a is fitted per set: the measured counting time over sum_k C_k x N.
# Input: levels-*.csv from scripts/mpi-bench.sh
#   set,support,transactions,level,candidates,compute,generation,reduction
# Usage: awk -v latency=1e-6 -v bandwidth=1e10 -f mpi-model.awk levels-*.csv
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
  sets = 0
}
FNR == 1 { next }
{
  s = $1
  if (!(s in index_of)) { index_of[s] = ++sets; names[sets] = s; support[s] = $2; n[s] = $3 }
  k = ++levels[s]
  cand[s, k] = $5
  generation[s, k] = $7
  counting = $6 - $7
  if (counting < 0) counting = 0
  counted[s] += counting
  work[s] += $5 * $3
}
function rounds(p,   r) { r = 0; while (2 ^ r < p) r++; return r }
function compute(s, k, p, t) { return a[s] * cand[s, k] * n[s] / (p * t) }
function communicate(s, k, p) { return p > 1 ? rounds(p) * (latency + 8 * cand[s, k] / bandwidth) : 0 }
function total(s, p, t,   k, sum) {
  sum = 0
  for (k = 1; k <= levels[s]; k++) sum += compute(s, k, p, t) + generation[s, k] + communicate(s, k, p)
  return sum
}
END {
  if (bad) exit 2
  printf "Scaling model (latency %g s, bandwidth %g bytes/s; 8-byte counts, ceil(log2 P) allreduce rounds)\n", latency, bandwidth
  for (i = 1; i <= sets; i++) {
    s = names[i]
    a[s] = work[s] > 0 ? counted[s] / work[s] : 0
    printf "\n%s at %s: %d transactions, %d levels, candidates per level:", s, support[s], n[s], levels[s]
    for (k = 1; k <= levels[s]; k++) printf " %d", cand[s, k]
    printf "\n  fitted a = %.3g s per candidate x transaction (measured counting %.4f s on 1 process)\n", a[s], counted[s]
    printf "  %6s %12s %9s %11s %12s  %s\n", "P", "time (s)", "speed-up", "efficiency", "T=2 speed-up", "communication dominates from"
    base = total(s, 1, 1)
    for (p = 1; p <= 64; p *= 2) {
      first = "-"
      for (k = 1; k <= levels[s]; k++) {
        if (communicate(s, k, p) > compute(s, k, p, 1)) { first = "level " k; break }
      }
      printf "  %6d %12.6f %9.2f %11.2f %12.2f  %s\n", p, total(s, p, 1), base / total(s, p, 1), base / total(s, p, 1) / p, base / total(s, p, 2), first
    }
    # Where each level's allreduce would overtake its counting, for scale.
    printf "  communication overtakes computation (T = 1):"
    for (k = 1; k <= levels[s]; k++) {
      crossing = 0
      for (r = 1; r <= 30 && !crossing; r++) if (communicate(s, k, 2 ^ r) > compute(s, k, 2 ^ r, 1)) crossing = 2 ^ r
      printf "%s level %d %s", (k > 1 ? ";" : ""), k, crossing ? "from P = " crossing : "not below P = 2^30"
    }
    # What no number of processes removes: every process generates every candidate.
    serial = 0
    for (k = 1; k <= levels[s]; k++) serial += generation[s, k]
    printf "\n  candidate generation (not shared out) %.4f s of %.4f s: speed-up bound %.0f\n", serial, base, (serial > 0 ? base / serial : 0)
  }
}
