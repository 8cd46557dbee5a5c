#include "compare/chart.h"

#include <sstream>
#include <string_view>

#include "data/output_file.h"

namespace apriori::compare {

std::string gnuplotQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // A line end would end the command; it has no place in a path or title.
    if (c == '\n' || c == '\r') c = ' ';
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

std::string chartScript(const ChartRequest& request, ChartFormat format) {
  std::string names;
  for (const std::string& design : request.designs) names += (names.empty() ? "" : " ") + design;
  const int speedUpColumn = request.overSerial ? 7 : 8;
  std::ostringstream s;
  s << "datafile = " << gnuplotQuote(request.summaryCsv.string()) << "\n"
    << "designs = " << gnuplotQuote(names) << "\n"
    << "heading = " << gnuplotQuote(request.title) << "\n"
    << "set datafile separator ','\n"
    // The columns of summary.csv: 1 design, 2 threads, 3 median, 4 min,
    // 5 max, 6 layout, 7 speed-up over serial, 8 over one thread.
    << "pick(column) = strcol(1) eq word(designs, i) ? column : NaN\n"
    << "set xrange [0.5:" << request.maxThreads << ".5]\n"
    << "set xtics 1\nset mxtics 1\nset logscale y 10\n"
    << "set grid xtics ytics mytics lc rgb '#dddddd'\n"
    << "set key below horizontal\n"
    // One colour per design, the same in both panels.
    << "set linetype 1 lc rgb '#1f77b4'\nset linetype 2 lc rgb '#d62728'\n"
    << "set linetype 3 lc rgb '#ff7f0e'\nset linetype 4 lc rgb '#9467bd'\n"
    << "set linetype 5 lc rgb '#17becf'\nset linetype 6 lc rgb '#8c564b'\n"
    << "set linetype 7 lc rgb '#e377c2'\nset linetype 8 lc rgb '#7f7f7f'\n"
    << "set linetype cycle 8\n"
    << "set samples 200\n"
    // The times panel gets its range from the data: with one point gnuplot
    // would otherwise warn about an empty range.
    << "stats datafile using 4 skip 1 nooutput\nlowest = STATS_min\n"
    << "stats datafile using 5 skip 1 nooutput\nhighest = STATS_max\n"
    << "lowest = lowest > 0 ? lowest : 1e-9\nhighest = highest > lowest ? highest : lowest\n"
    // No output file: gnuplot draws on its standard output.
    << (format == ChartFormat::png
            ? "set terminal pngcairo size 1400,620 noenhanced font 'DejaVu Sans,11'\n"
            : "set terminal svg size 1400,620 noenhanced font 'DejaVu Sans,11' background rgb "
              "'white'\n")
    << "  set multiplot layout 1,2 title heading\n"
    << "  set title "
    << (request.overSerial ? "'speed-up over the serial miner (log scale)'"
                           : "'speed-up over the same design on 1 thread (log scale)'")
    << "\n"
    << "  set key\n  set xlabel 'threads' offset 0,0.5\n  set ylabel 'speed-up'\n"
    << "  set autoscale y\n"
    << "  plot x with lines lc rgb '#2ca02c' dt 2 lw 1.5 title 'ideal (y = threads)', \\\n"
    << "       1 with lines lc rgb '#555555' dt 4 title 'the serial miner (1)', \\\n"
    << "       for [i = 1:words(designs)] datafile using 2:(pick($" << speedUpColumn
    << ")) skip 1 with linespoints lt i lw 2 pt 7 ps 1.1 title word(designs, i)\n"
    // The designs keep their colours; one key under the first panel is enough.
    << "  unset key\n"
    << "  set title 'median mining time, min to max (log scale; colours as on the left)'\n"
    << "  set ylabel 'seconds'\n"
    << "  set yrange [lowest / 2 : highest * 2]\n"
    << "  plot for [i = 1:words(designs)] datafile using 2:(pick($3)):4:5 skip 1 "
       "with yerrorlines lt i lw 2 pt 7 ps 1.1 title word(designs, i)\n"
    << "  unset multiplot\n";
  return s.str();
}

std::string refuseForGnuplot(const std::filesystem::path& path) {
  const std::string text = path.string();
  if (!path.is_absolute()) {
    return "\"" + text + "\" is not an absolute path, which gnuplot could read as a command";
  }
  if (text.find_first_of("\n\r") != std::string::npos) {
    return "\"" + text + "\" holds a line end, which would end a gnuplot command";
  }
  return {};
}

std::string checkChart(const std::string& bytes, ChartFormat format) {
  if (format == ChartFormat::png) {
    // The signature, and the IEND chunk (no data, then its fixed CRC) last.
    static constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
    static constexpr std::string_view kEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    if (!bytes.starts_with(kSignature)) return "gnuplot's PNG does not start as a PNG";
    if (!bytes.ends_with(kEnd)) return "gnuplot's PNG is cut off (no end chunk)";
    return {};
  }
  const std::size_t last = bytes.find_last_not_of(" \t\r\n");
  if (bytes.find("<svg") == std::string::npos) return "gnuplot's SVG holds no <svg> element";
  if (last == std::string::npos ||
      !std::string_view(bytes).substr(0, last + 1).ends_with("</svg>")) {
    return "gnuplot's SVG is cut off (no closing </svg>)";
  }
  return {};
}

ChartResult drawChart(const ChartRequest& request) {
  ChartResult result;
  for (const std::filesystem::path& path : {request.summaryCsv, request.png, request.svg}) {
    result.problem = refuseForGnuplot(path);
    if (!result.problem.empty()) return result;
  }
  const std::string gnuplot = findInPath("gnuplot");
  if (gnuplot.empty()) {
    result.gnuplotMissing = true;
    result.problem =
        "gnuplot is not installed, so there is no chart; `make compare` installs it "
        "(gnuplot-nox), or run: sudo apt-get install --no-install-recommends gnuplot-nox";
    return result;
  }
  // Opened first, so that a file in the way is named before gnuplot runs;
  // each is written to a temporary file beside it, renamed over it on commit.
  data::OutputFile png;
  data::OutputFile svg;
  std::string error;
  if (!png.open(request.png.string(), error, data::PathOwner::kProgram) ||
      !svg.open(request.svg.string(), error, data::PathOwner::kProgram)) {
    result.problem = error;
    return result;
  }
  for (const auto& [format, file] : {std::pair{ChartFormat::png, &png}, {ChartFormat::svg, &svg}}) {
    const GnuplotOutput drawn = runGnuplot(gnuplot, chartScript(request, format));
    result.problem = drawn.problem.empty() ? checkChart(drawn.bytes, format) : drawn.problem;
    if (!result.problem.empty()) {
      if (drawn.problem.empty()) result.problem += ", so there is no new chart";
      return result;
    }
    file->write(drawn.bytes);
  }
  if (!png.commit(error)) {
    result.problem = error + "; the older charts are kept";
    return result;
  }
  if (!svg.commit(error)) {
    result.problem = error + "; " + request.png.filename().string() +
                     " is the new chart, the SVG beside it the older one";
    return result;
  }
  result.drawn = true;
  return result;
}

}  // namespace apriori::compare
