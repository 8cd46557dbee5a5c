# What the benchmark scripts share, sourced by each after it has read its
# BIN_DIR into `bin`: the script's name in messages (`me`), where the
# scripts and the repository are, the checks before a run, the timing, the
# medians, the rounds and the generated data set.
# shellcheck shell=bash

me="$(basename "$0" .sh)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"

# "ME: MESSAGE" on standard error, then the end, with status $status (1).
fail() { echo "$me: $*" >&2; exit "${status:-1}"; }

# Ends unless every program named is built in $bin.
need_programs() {
  local program
  for program in "$@"; do
    [ -x "$bin/$program" ] || status=1 fail "$bin/$program is not built (make build)"
  done
}

# Ends unless /usr/bin/time, for peak memory, is there.
need_time() { [ -x /usr/bin/time ] || status=1 fail "/usr/bin/time is missing (apt-get install time)"; }

# Makes the folder of the results and works in it.
enter() {
  mkdir -p -- "$1"
  cd -- "$1"
}

# 1, 2, 4, ... below N, then N: the thread or process counts of a sweep.
doubling_to() {
  local n="$1" t counts=()
  for ((t = 1; t < n; t *= 2)); do counts+=("$t"); done
  counts+=("$n")
  echo "${counts[*]}"
}

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# The same in awk, put before a program that calls median(list) with the
# numbers of `list` separated by blanks.
# shellcheck disable=SC2034
awk_median='
  function median(list,   n, a, i, j, x) {
    n = split(list, a, " ")
    for (i = 2; i <= n; i++) { x = a[i] + 0; for (j = i - 1; j >= 1 && a[j] + 0 > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }'

# The seconds from one $EPOCHREALTIME to another, to the microsecond.
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", b - a }'; }

# The generated set of ROWS T10I4-like rows over 1,000 items, seed 1, made
# once in the current folder (a set of another size has a file of its own);
# its name goes into `generated`.
make_generated() {
  generated="generated-$1.txt"
  if [ ! -s "$generated" ]; then
    echo "$me: generating $generated (gen-transactions -t $1 -i 1000 -s 1)" >&2
    "$bin/gen-transactions" -t "$1" -i 1000 -s 1 -o "$generated" >/dev/null
  fi
}

# The rounds of a sweep, interleaved: in each of $repeat rounds (said on
# standard error), every set of `sets` ("name|file|support") in turn is
# given to the command: COMMAND... NAME FILE SUPPORT ROUND.
each_round() {
  local r entry name file support
  for ((r = 1; r <= repeat; r++)); do
    echo "$me: round $r of $repeat" >&2
    for entry in "${sets[@]}"; do
      IFS='|' read -r name file support <<<"$entry"
      "$@" "$name" "$file" "$support" "$r"
    done
  done
}
