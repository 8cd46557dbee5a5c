#!/usr/bin/env bash
# Several builds of apriori-mine side by side on one data set: each round runs
# every build in turn (the first one of the round rotating), end to end (the
# itemsets written to a file, wall milliseconds) and with --count --times (the
# layout and the mining it reports). One line: the medians of every build.
# Usage: scripts/ab-mine.sh ROUNDS NAME=APRIORI_MINE[,NAME=APRIORI_MINE...] FILE ARGS...
# e.g.   scripts/ab-mine.sh 11 old=/tmp/old/apriori-mine,new=build/release/bin/apriori-mine \
#          retail.dat --support 20
set -euo pipefail
rounds="${1:?usage: scripts/ab-mine.sh ROUNDS NAME=BIN[,NAME=BIN...] FILE ARGS...}"
builds="${2:?usage: scripts/ab-mine.sh ROUNDS NAME=BIN[,NAME=BIN...] FILE ARGS...}"
shift 2
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "ab-mine: ROUNDS \"$rounds\": a whole number from 1" >&2; exit 2; }
IFS=, read -r -a pairs <<<"$builds"
work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
now() { date +%s%N; }

for ((r = 0; r < rounds; r++)); do
  for ((k = 0; k < ${#pairs[@]}; k++)); do
    pair="${pairs[(k + r) % ${#pairs[@]}]}"
    name="${pair%%=*}" bin="${pair#*=}"
    [ -x "$bin" ] || { echo "ab-mine: $bin is not a program" >&2; exit 1; }
    start=$(now)
    "$bin" "$@" -o "$work/out" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    echo "$(( ($(now) - start) / 1000 ))" >>"$work/$name.wall"
    "$bin" "$@" --count --times >"$work/$name.count" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    sed -n 's/.*layout \([0-9.]*\) s.*mining \([0-9.]*\) s.*/\1 \2/p' "$work/err" >>"$work/$name.times"
  done
done

line="$*"
first=""
for pair in "${pairs[@]}"; do
  name="${pair%%=*}"
  if [ -z "$first" ]; then first="$name"; elif ! cmp -s "$work/$first.count" "$work/$name.count"; then
    echo "ab-mine: $name counts other itemsets than $first" >&2; exit 1
  fi
  wall=$(median <"$work/$name.wall" | awk '{printf "%.1f", $1 / 1000}')
  layout=$(cut -d' ' -f1 "$work/$name.times" | median | awk '{printf "%.0f", $1 * 1000}')
  mining=$(cut -d' ' -f2 "$work/$name.times" | median | awk '{printf "%.0f", $1 * 1000}')
  line+=" | $name: end to end $wall ms, layout $layout ms, mining $mining ms"
done
echo "$line (nproc $(nproc), load $(cut -d' ' -f1 /proc/loadavg))"
