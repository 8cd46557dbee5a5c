#!/usr/bin/env bash
# CI check of the plot: a real short apriori-bench pass on generated data in a
# temporary folder, charted by scripts/plot.sh (directly and through make
# plot), must give a real PNG and SVG, also at a path holding shell syntax
# (which must never run); a missing, empty, header-only or damaged stats.csv
# (negative figures among them) must give one "plot:" line and a non-zero status.
# Usage: scripts/check-plot.sh [BIN_DIR]   (default build/release/bin)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "${1:-$repo/build/release/bin}" && pwd)"
"$repo/scripts/install-deps.sh" plot

work="$(mktemp -d "${TMPDIR:-/tmp}/check-plot-XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "check-plot: FAIL: $*" >&2
  failures=$((failures + 1))
}

# A real pass: 20000 dense transactions over 12 items, support 10%, max
# Threads 5, so rows for 2, 3 and 4 threads (a few seconds on two cores).
cd "$work"
"$bin/gen-transactions" --dense --density 0.3 --transactions 20000 --items 12 --seed 3 \
  --output data.txt
printf 'data.txt\n20000\n12\n5\n%%10\nn\n' | "$bin/apriori-bench" >/dev/null
rows=$(($(wc -l <stats.csv) - 1))
[ "$rows" -eq 3 ] || fail "apriori-bench left $rows rows in stats.csv, expected 3"

# The PNG: its signature, a size that is more than an empty frame, and the
# width and height from its header chunk.
check_png() {
  local png="$1"
  [ -f "$png" ] || { fail "$png was not written"; return; }
  local signature size width height
  signature="$(od -An -tx1 -N8 "$png" | tr -d ' \n')"
  [ "$signature" = "89504e470d0a1a0a" ] || fail "$png does not start with the PNG signature"
  size=$(wc -c <"$png")
  [ "$size" -gt 8000 ] || fail "$png is only $size bytes"
  width=$((16#$(od -An -tx1 -j16 -N4 "$png" | tr -d ' \n')))
  height=$((16#$(od -An -tx1 -j20 -N4 "$png" | tr -d ' \n')))
  { [ "$width" -ge 640 ] && [ "$height" -ge 400 ]; } || fail "$png is $width x $height"
  if command -v file >/dev/null 2>&1; then
    file "$png" | grep -q "PNG image data, $width x $height" || fail "file says: $(file "$png")"
  fi
  echo "check-plot: $png: PNG, $width x $height, $size bytes"
}

if ! "$repo/scripts/plot.sh" stats.csv >chart.txt 2>errors.txt; then
  fail "plot.sh failed on a real stats.csv: $(cat errors.txt)"
fi
check_png "$work/stats.png"
grep -q "<svg" stats.svg 2>/dev/null || fail "stats.svg is not an SVG"
grep -q "20000 transactions x 12 items, minimum support 2000" stats.svg ||
  fail "the SVG's title does not name the data set and support"
grep -q "ideal" chart.txt || fail "no text chart on the terminal"
[ ! -s errors.txt ] || fail "plot.sh printed on stderr: $(cat errors.txt)"

# make plot with STATS relative to the repository (make runs there).
mkdir other
cp stats.csv other/stats.csv
relative="$(realpath --relative-to="$repo" "$work/other/stats.csv")"
make -s -C "$repo" plot STATS="$relative" >/dev/null || fail "make plot STATS=$relative failed"
check_png "$work/other/stats.png"

# A path that a shell would run as commands (a backtick and $(...)) and an
# awk-style assignment ("x=1") are only paths: charted, and nothing runs.
odd='odd `touch ran-backtick` $(touch ran-dollar)'
mkdir "$odd"
cp stats.csv "$odd/x=1.csv"
"$repo/scripts/plot.sh" "$odd/x=1.csv" >/dev/null 2>errors.txt ||
  fail "plot.sh failed on '$odd/x=1.csv': $(cat errors.txt)"
check_png "$work/$odd/x=1.png"
cp stats.csv "$odd/via make.csv"
make -s -C "$repo" plot STATS="$work/$odd/via make.csv" >/dev/null 2>errors.txt ||
  fail "make plot failed on '$odd/via make.csv': $(cat errors.txt)"
check_png "$work/$odd/via make.png"
for marker in ran-backtick ran-dollar; do
  if [ -e "$work/$marker" ] || [ -e "$repo/$marker" ] || [ -e "$work/$odd/$marker" ]; then
    fail "a command in the STATS path was run ($marker exists)"
  fi
done

# Files that cannot be charted: one "plot:" line each, status 1, no picture.
header="$(head -n 1 stats.csv)"
: >empty.csv
printf '%s\n' "$header" >header-only.csv
printf '%s\n2,20000,12,2000,fast,1.0,0.5,0.25\n' "$header" >text-in-row.csv
printf '%s\n2,20000,12,2000,0.000000,inf,inf,inf\n' "$header" >infinite.csv
printf 'threads;time\n2;0.5\n' >other-format.csv
# gnuplot failed on a negative efficiency after writing half a chart.
printf '%s\n2,20000,12,2000,0.5,0.8,-0.4,0.2\n' "$header" >negative-efficiency.csv
printf '%s\n2,20000,12,2000,0.5,0.8,0.4,-0.2\n' "$header" >negative-real-efficiency.csv
printf '%s\n2,20000,12,2000,-0.5,0.8,0.4,0.2\n' "$header" >negative-time.csv
# Two passes appending to one file at once leave thread counts out of order.
{ head -n 3 stats.csv; sed -n 2p stats.csv; } >two-writers.csv
for bad in missing.csv empty.csv header-only.csv text-in-row.csv infinite.csv other-format.csv \
  two-writers.csv negative-efficiency.csv negative-real-efficiency.csv negative-time.csv; do
  status=0
  "$repo/scripts/plot.sh" "$bad" >out.txt 2>err.txt || status=$?
  lines=$(wc -l <err.txt)
  if [ "$status" -eq 0 ]; then
    fail "$bad: plot.sh succeeded"
  elif [ "$lines" -ne 1 ] || ! grep -q "^plot: .*$bad" err.txt; then
    fail "$bad: expected one 'plot:' line naming the file, got: $(cat err.txt)"
  elif [ -s out.txt ] || [ -e "${bad%.csv}.png" ]; then
    fail "$bad: something was drawn"
  else
    echo "check-plot: $bad refused: $(cat err.txt)"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "check-plot: $failures check(s) failed" >&2
  exit 1
fi
echo "check-plot: all checks passed"
