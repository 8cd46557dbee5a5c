// The chart of a comparison, drawn by gnuplot from summary.csv: speed-up
// against threads, one line per design, on a log scale with the ideal line,
// and a second panel with the absolute mining times.
//
// gnuplot reads a data file name that starts with "<" as a shell command, so
// the path handed to it is absolute (it starts with "/") and a string
// literal; a path that is not is refused (the charts' paths too, which
// gnuplot never sees: it draws on a pipe and this program writes the files).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "compare/gnuplot.h"

namespace apriori::compare {

struct ChartRequest {
  // Absolute paths, without line ends.
  std::filesystem::path summaryCsv;
  std::filesystem::path png;
  std::filesystem::path svg;
  std::vector<std::string> designs;  // one line each, in this order
  std::string title;
  // Speed-up over the serial design when it ran; otherwise over each design's own 1-thread run.
  bool overSerial = true;
  int maxThreads = 1;
};

// A gnuplot string literal holding exactly `text` (a quote is doubled; no
// escape or command is ever interpreted inside single quotes).
std::string gnuplotQuote(const std::string& text);

enum class ChartFormat { png, svg };

// The gnuplot program that draws the chart in `format` on its standard output.
std::string chartScript(const ChartRequest& request, ChartFormat format);

// Empty when `bytes` is a whole chart in `format` (a PNG up to its end
// chunk, an SVG up to its closing tag); otherwise what is wrong with it.
std::string checkChart(const std::string& bytes, ChartFormat format);

struct ChartResult {
  bool drawn = false;
  // Without gnuplot there is no chart, and that is no failure of the run.
  bool gnuplotMissing = false;
  // Why there is no chart (and how to get one), in one line; empty when drawn.
  std::string problem;
};

// Empty when gnuplot may be handed `path`; otherwise why not.
std::string refuseForGnuplot(const std::filesystem::path& path);

// Runs gnuplot once per format. The PNG and SVG are the comparison's own
// files: refused when they are symbolic links or not regular files, and
// replaced only when gnuplot succeeded, drew whole charts and both were
// written (a full disk among the reasons they may not be), so a failed chart
// leaves the older one as it was.
ChartResult drawChart(const ChartRequest& request);

}  // namespace apriori::compare
