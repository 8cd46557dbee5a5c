#!/usr/bin/env bash
# Charts one apriori-bench "stats.csv": writes NAME.png and NAME.svg beside it
# and prints a small text chart. Usage: scripts/plot.sh [path/to/stats.csv]
# The file is checked here first, so a missing, empty or damaged file gives
# one plain message and status 1 instead of a gnuplot error. The path is only
# ever a path: always quoted for the shell, read by awk from standard input
# (an awk argument with "=" would be an assignment), and a string literal for
# gnuplot, inside which nothing is substituted.
set -euo pipefail

stats="${1:-stats.csv}"
here="$(cd "$(dirname "$0")" && pwd)"
header="nbThreads,numTransactions,numItems,minSupport,executionTime,speedUp,efficacity,realEfficacity"

fail() {
  echo "plot: $*" >&2
  exit 1
}

[ -e "$stats" ] || fail "no statistics file '$stats'; run apriori-bench (or make demo) first, or give STATS=path/to/stats.csv"
[ -f "$stats" ] || fail "'$stats' is not a regular file"
[ -r "$stats" ] || fail "cannot read '$stats'"
[ -s "$stats" ] || fail "'$stats' is empty; it should start with the line $header"
command -v gnuplot >/dev/null 2>&1 || fail "gnuplot is not installed; run scripts/install-deps.sh plot"

# Every row must be what apriori-bench writes: four whole numbers and four
# finite decimals, all from one data set and support (one pass). A zero
# parallel time would give an infinite speed-up, which cannot be drawn.
problem="$(
  awk -F, -v header="$header" '
    { sub(/\r$/, "") }
    NR == 1 {
      if ($0 != header) { printf "line 1 is not the header %s", header; bad = 1; exit }
      next
    }
    /^[[:space:]]*$/ { next }
    {
      rows++
      if (NF != 8) { printf "line %d has %d fields, not 8", NR, NF; bad = 1; exit }
      for (i = 1; i <= 4; i++)
        if ($i !~ /^-?[0-9]+$/) { printf "line %d: field %d (%s) is not a whole number", NR, i, $i; bad = 1; exit }
      for (i = 5; i <= 8; i++)
        if ($i !~ /^-?[0-9]+(\.[0-9]+)?$/) { printf "line %d: field %d (%s) is not a finite decimal number", NR, i, $i; bad = 1; exit }
      if ($1 < 1) { printf "line %d: thread count %s is below 1", NR, $1; bad = 1; exit }
      if ($5 < 0) { printf "line %d: executionTime %s is negative", NR, $5; bad = 1; exit }
      if ($6 <= 0) { printf "line %d: speed-up %s is not positive", NR, $6; bad = 1; exit }
      # The log scale cannot hold a negative efficiency (gnuplot fails after writing half a chart).
      if ($7 < 0) { printf "line %d: efficacity %s is negative", NR, $7; bad = 1; exit }
      if ($8 < 0) { printf "line %d: realEfficacity %s is negative", NR, $8; bad = 1; exit }
      if (rows > 1 && $1 + 0 <= last) { printf "line %d: %s threads after %s; the rows of one pass rise in nbThreads (did two runs write this file at once?)", NR, $1, last; bad = 1; exit }
      last = $1 + 0
      data = $2 "," $3 "," $4
      if (rows == 1) first = data
      else if (data != first) { printf "line %d: numTransactions, numItems or minSupport differ from the first row; one file holds one pass", NR; bad = 1; exit }
    }
    END {
      if (bad) exit
      if (NR == 0) print "the file is empty"
      else if (rows == 0) printf "there are no rows under the header (a pass with max Threads of 2 or less, or one that did not finish)"
    }
  ' <"$stats"
)"
[ -z "$problem" ] || fail "cannot plot '$stats': $problem"

dir="$(cd -- "$(dirname -- "$stats")" && pwd)"
name="$(basename -- "$stats")"
name="${name%.csv}"
png="$dir/$name.png"
svg="$dir/$name.svg"

# gnuplot takes the paths as string literals; a quote in them would break that.
case "$dir/$name" in *"'"*) fail "the path '$dir' contains a quote, which gnuplot cannot take" ;; esac

gnuplot -e "datafile='$dir/$(basename -- "$stats")'; pngfile='$png'; svgfile='$svg'; textchart=1" \
  "$here/plot_speedup.gp"
echo "plot: wrote $png and $svg"
