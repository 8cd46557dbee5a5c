# Chart of scripts/mpi-bench.sh's summary.csv: apriori-mpi's end-to-end
# time on P processes of one thread over its time on one process, one line
# per set (eclat), and the ideal 1 / P.
#   gnuplot -e "summary='summary.csv'; pngfile='mpi-bench.png'; svgfile='mpi-bench.svg'; title='...'" mpi_bench.gp
if (!exists("summary")) { print "mpi_bench.gp: set summary='path/to/summary.csv'"; exit status 2 }
if (!exists("title")) { title = "apriori-mpi" }
set datafile separator ","
# Columns: 1 set, 2 support, 3 tool, 4 design, 5 processes, 6 threads,
# 7-9 wall median/min/max, 10 to mpi -np 1, 11 to mine 1 thread, ...

stats summary using 5 skip 1 nooutput
maxProcesses = STATS_max
sets = system(sprintf("awk -F, 'NR > 1 && !seen[$1]++ { printf \"%%s \", $1 }' '%s'", summary))
# The rows of one set and design on one thread a process, as awk picks them.
rowsOf(set, design) = sprintf("< awk -F, '$1 == \"%s\" && $3 == \"mpi\" && $4 == \"%s\" && $6 == 1' '%s'", set, design, summary)

do for [out in "png svg"] {
  if (out eq "png") { set terminal pngcairo size 900,560 font ",10"; set output pngfile }
  if (out eq "svg") { set terminal svg size 900,560 font ",10"; set output svgfile }
  set title title . "\nend-to-end time with --output over one process's (lower is better)"
  set xlabel "processes (one thread each)"
  set ylabel "time / time on 1 process"
  set logscale xy 2
  set xrange [0.8:maxProcesses * 1.25]
  set yrange [1.0 / (maxProcesses * 1.5):2]
  set key outside right
  set grid
  plot 1 / x title "ideal" with lines dashtype 2 lc rgb "gray", \
       for [i = 1:words(sets)] rowsOf(word(sets, i), "eclat") using 5:10 \
         title word(sets, i) . " eclat" with linespoints pt 7 lc i
  set output
}
