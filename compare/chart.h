// The chart of a comparison, drawn by gnuplot from summary.csv: speed-up
// against threads, one line per design, on a log scale with the ideal line,
// and a second panel with the absolute mining times.
//
// gnuplot reads a data file name that starts with "<" and an output name that
// starts with "|" as shell commands, so every path handed to it is absolute
// (it starts with "/") and a string literal; a path that is not is refused.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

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

// The gnuplot program that draws both files.
std::string chartScript(const ChartRequest& request);

// The full path of `program` found in PATH, or empty.
std::string findInPath(const std::string& program);

struct ChartResult {
  bool drawn = false;
  // Without gnuplot there is no chart, and that is no failure of the run.
  bool gnuplotMissing = false;
  // Why there is no chart (and how to get one), in one line; empty when drawn.
  std::string problem;
};

// Empty when gnuplot may be handed `path`; otherwise why not.
std::string refuseForGnuplot(const std::filesystem::path& path);

// Runs gnuplot on the script. The PNG and SVG are the comparison's own files:
// refused when they are symbolic links or not regular files, drawn into
// temporary files beside them and put in place only when gnuplot succeeded,
// so a failed chart leaves the older one as it was.
ChartResult drawChart(const ChartRequest& request);
