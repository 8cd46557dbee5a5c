# The chart of scripts/scaling.sh's scaling.csv: speed-up against threads on
# log scales, one line per data set and mode (end to end, mining alone), and
# the ideal line (speed-up = threads).
#   gnuplot -e "summary='scaling.csv'; pngfile='scaling.png'; svgfile='scaling.svg'; lines='chess.dat:mining ...'; maxThreads=15; threadTics='1,2,4,8,15'; title='...'" scaling.gp
if (!exists("summary")) { print "scaling.gp: set summary='path/to/scaling.csv'"; exit status 2 }
if (!exists("lines")) { print "scaling.gp: set lines='set:mode ...'"; exit status 2 }
if (!exists("maxThreads")) { maxThreads = 16 }
if (!exists("title")) { title = "apriori-mine scaling" }
set datafile separator ","
# Columns: 1 set, 2 support, 3 mode, 4 threads, 5 runs, 6-8 median/min/max
# seconds, 9 speed-up, 10 efficiency. The rows of one line follow each other.
pick(column) = (strcol(1) . ":" . strcol(3)) eq word(lines, i) ? column : NaN
label(i) = word(lines, i)[strstrt(word(lines, i), ":") + 1:] eq "mining" ? \
  word(lines, i)[1:strstrt(word(lines, i), ":") - 1] . ", mining alone" : \
  word(lines, i)[1:strstrt(word(lines, i), ":") - 1] . ", end to end"

set logscale xy 2
set xrange [0.8:maxThreads * 1.25]
if (exists("threadTics")) { eval "set xtics (" . threadTics . ")" }
set yrange [0.5:maxThreads * 1.5]
set xlabel "threads"
set ylabel "speed-up over the fewest threads"
set grid xtics ytics lc rgb "#dddddd"
set key top left
# One colour per data set; end to end solid, mining alone dashed.
set linetype 1 lc rgb "#1f77b4" dt 1
set linetype 2 lc rgb "#1f77b4" dt 2
set linetype 3 lc rgb "#d62728" dt 1
set linetype 4 lc rgb "#d62728" dt 2
set linetype 5 lc rgb "#ff7f0e" dt 1
set linetype 6 lc rgb "#ff7f0e" dt 2
set linetype cycle 6

do for [out in "png svg"] {
  if (out eq "png") { set terminal pngcairo size 1000,640 noenhanced font "DejaVu Sans,11"; set output pngfile }
  if (out eq "svg") { set terminal svg size 1000,640 noenhanced font "DejaVu Sans,11" background rgb "white"; set output svgfile }
  set title title
  plot x with lines lc rgb "#2ca02c" dt 3 lw 1.5 title "ideal (speed-up = threads)", \
       for [i = 1:words(lines)] summary using 4:(pick($9)) skip 1 with linespoints lt i lw 2 pt 7 ps 1.1 title label(i)
  set output
}
