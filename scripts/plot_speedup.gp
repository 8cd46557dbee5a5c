# Speed-up and efficiency of the parallel runs of one apriori-bench pass.
# Called by scripts/plot.sh, which checks the file first:
#   gnuplot -e "datafile='stats.csv'; pngfile='stats.png'; svgfile='stats.svg'" scripts/plot_speedup.gp
# pngfile, svgfile and textchart (1 = also draw in the terminal) are optional.
#
# The parallel runs of this design are often many times slower than the
# serial one, so the speed-up axis is logarithmic: the measured points, the
# ideal line y = x and the serial baseline y = 1 then all stay readable.

if (!exists("datafile")) { print "plot_speedup.gp: set datafile='path/to/stats.csv'"; exit status 2 }
if (!exists("pngfile")) { pngfile = "" }
if (!exists("svgfile")) { svgfile = "" }
if (!exists("textchart")) { textchart = 1 }

set datafile separator ","

# Columns: 1 nbThreads, 2 numTransactions, 3 numItems, 4 minSupport,
# 5 executionTime, 6 speedUp, 7 efficacity, 8 realEfficacity.
# One pass writes every row with the same data set and support, so the first
# row names them; the serial time is executionTime x speedUp of any row.
stats datafile using 1 skip 1 nooutput
rows = STATS_records
minThreads = STATS_min
maxThreads = STATS_max
stats datafile using 2 skip 1 every ::0::0 nooutput
numTransactions = int(STATS_min)
stats datafile using 3 skip 1 every ::0::0 nooutput
numItems = int(STATS_min)
stats datafile using 4 skip 1 every ::0::0 nooutput
minSupport = int(STATS_min)
stats datafile using ($5 * $6) skip 1 every ::0::0 nooutput
serialTime = STATS_min
stats datafile using 6 skip 1 nooutput
bestSpeedUp = STATS_max
worstSpeedUp = STATS_min
stats datafile using 7 skip 1 nooutput
worstEfficiency = STATS_min
stats datafile using 8 skip 1 nooutput
worstEfficiency = (STATS_min < worstEfficiency) ? STATS_min : worstEfficiency

supportShare = numTransactions > 0 ? 100.0 * minSupport / numTransactions : 0
heading = sprintf("apriori-bench: %d transactions x %d items, minimum support %d (%.3g%%)", \
                  numTransactions, numItems, minSupport, supportShare)
subheading = sprintf("serial baseline %.4g s; best speed-up %.3g", serialTime, bestSpeedUp)

# Room on both sides of the thread counts, and a y range from the smallest
# figure up to the ideal speed-up at the largest thread count.
xlow = minThreads - 0.5 < 1 ? 0.5 : minThreads - 0.5
xhigh = maxThreads + 0.5
lowest = worstEfficiency < worstSpeedUp ? worstEfficiency : worstSpeedUp
lowest = lowest < 1 ? lowest : 1
ylow = 10 ** floor(log10(lowest > 0 ? lowest : 1e-3) - 0.0001)
yhigh = 10 ** ceil(log10(xhigh) + 0.0001)

set xrange [xlow:xhigh]
set yrange [ylow:yhigh]
set logscale y 10
set xtics 1
set mxtics 1
set grid xtics ytics mytics lc rgb "#dddddd"
set xlabel "threads of the parallel run (nbThreads)" offset 0,0.4
set ylabel "speed-up (serial time / parallel time) and efficiency, log scale"
set key bmargin center horizontal box spacing 1.2 width 2
set bmargin 7

set style line 1 lc rgb "#1f77b4" lw 2 pt 7 ps 1.3
set style line 2 lc rgb "#d62728" lw 2 pt 5 ps 1.2
set style line 3 lc rgb "#9467bd" lw 1.5 pt 9 ps 1.1 dt 3
set style line 4 lc rgb "#2ca02c" lw 1.5 dt 2
set style line 5 lc rgb "#555555" lw 1.5 dt 4

set samples 200
ideal(x) = x
baseline(x) = 1

if (pngfile ne "") {
  set terminal pngcairo size 1000,640 enhanced font "DejaVu Sans,11"
  set output pngfile
  set title heading."\n{/*0.85 ".subheading."}"
  plot ideal(x) ls 4 title "ideal speed-up (y = threads)", \
       baseline(x) ls 5 title "serial baseline (speed-up 1)", \
       datafile using 1:6 skip 1 with linespoints ls 1 title "speed-up", \
       datafile using 1:6:(sprintf("%.3g", $6)) skip 1 with labels offset 0,1.1 tc rgb "#1f77b4" notitle, \
       datafile using 1:7 skip 1 with linespoints ls 2 title "efficiency (speed-up / threads)", \
       datafile using 1:8 skip 1 with linespoints ls 3 title "realEfficacity (speed-up / 4)"
  set output
}
if (svgfile ne "") {
  set terminal svg size 1000,640 enhanced font "DejaVu Sans,11" background rgb "white"
  set output svgfile
  set title heading."\n{/*0.85 ".subheading."}"
  replot
  set output
}
if (textchart) {
  # A small character chart: no point labels, plain title, symbols per series.
  set terminal dumb size 100,30 aspect 1,1
  set output
  set title heading
  set key below horizontal nobox width 3
  unset xlabel
  unset grid
  plot ideal(x) with lines title "ideal", \
       baseline(x) with lines title "serial", \
       datafile using 1:6 skip 1 with linespoints pt "S" title "speed-up", \
       datafile using 1:7 skip 1 with linespoints pt "E" title "efficiency"
}
