// The chart of a comparison, drawn by gnuplot from summary.csv: speed-up
// against threads, one line per design, on a log scale with the ideal line,
// and a second panel with the absolute mining times.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct ChartRequest {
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

// Runs gnuplot on the script. Empty on success; otherwise one line saying why
// there is no chart and how to get one.
std::string drawChart(const ChartRequest& request);
