# Charts of scripts/mpi-bench.sh's summary.csv: speed-up of the mining time
# against processes x threads (one line per thread count, the ideal drawn)
# and the split of the median run into counting, generation and reduction.
#   gnuplot -e "summary='summary.csv'; pngfile='mpi-bench.png'; svgfile='mpi-bench.svg'; title='...'" mpi_bench.gp
if (!exists("summary")) { print "mpi_bench.gp: set summary='path/to/summary.csv'"; exit status 2 }
if (!exists("title")) { title = "apriori-mpi" }
set datafile separator ","
# Columns: 1 processes, 2 threads, 3-5 mining median/min/max, 6 speed-up,
# 7 efficiency, 8 counting, 9 generation, 10 reduction, 11 wall.

stats summary using ($1 * $2) skip 1 nooutput
maxCores = STATS_max
stats summary using ($8 + $9 + $10) skip 1 nooutput
maxStack = STATS_max

do for [out in "png svg"] {
  if (out eq "png") { set terminal pngcairo size 1200,500 font ",10"; set output pngfile }
  if (out eq "svg") { set terminal svg size 1200,500 font ",10"; set output svgfile }
  set multiplot layout 1,2 title title
  set title "speed-up of the mining time over 1 process x 1 thread"
  set xlabel "processes x threads"
  set ylabel "speed-up"
  set logscale xy 2
  set xrange [0.8:maxCores * 1.25]
  set yrange [0.1:maxCores * 1.5]
  set key top left
  set grid
  # One line per thread count: its rows picked out by awk, so that the rows
  # of other thread counts between them do not break the line.
  rowsWith(t) = sprintf("< awk -F, '$2 == %d' '%s'", t, summary)
  plot x title "ideal" with lines dashtype 2 lc rgb "gray", \
       rowsWith(1) using ($1 * $2):6 title "1 thread per process" with linespoints pt 7 lc 1, \
       rowsWith(2) using ($1 * $2):6 title "2 threads per process" with linespoints pt 5 lc 2
  unset logscale
  set title "where the median run's mining time goes"
  set xlabel "processes x threads"
  set ylabel "seconds"
  set autoscale
  set yrange [0:maxStack * 1.35]
  set style data histograms
  set style histogram rowstacked
  set style fill solid 0.8 border -1
  set boxwidth 0.7
  set key top left
  plot summary using 8:xtic(sprintf("%dx%d", $1, $2)) skip 1 title "counting", \
       '' using 9 skip 1 title "candidate generation", \
       '' using 10 skip 1 title "reduction"
  unset multiplot
  set output
}
