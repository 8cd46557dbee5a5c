// The chart: paths and titles reach gnuplot only as string literals, so a
// quote, a backtick or $(...) in them is never run; with gnuplot installed a
// real PNG and SVG are drawn from a summary.csv.
#include "compare/chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "compare/report.h"
#include "tests/support/test_support.h"

namespace {

using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;

TEST(GnuplotQuote, OnlyTheQuoteIsDoubled) {
  EXPECT_EQ(gnuplotQuote("plain"), "'plain'");
  EXPECT_EQ(gnuplotQuote("it's"), "'it''s'");
  EXPECT_EQ(gnuplotQuote("`rm -rf x` $(touch y) \\n"), "'`rm -rf x` $(touch y) \\n'");
  // A line end would start a new gnuplot command.
  EXPECT_EQ(gnuplotQuote("a\nset output 'b'"), "'a set output ''b'''");
}

TEST(ChartScript, NamesBothFilesTheDesignsAndTheColumns) {
  ChartRequest request;
  request.summaryCsv = "/tmp/a'b/summary.csv";
  request.png = "/tmp/a'b/compare.png";
  request.svg = "/tmp/a'b/compare.svg";
  request.designs = {"serial", "vertical"};
  request.title = "t.txt";
  request.maxThreads = 3;
  const std::string script = chartScript(request);
  EXPECT_NE(script.find("datafile = '/tmp/a''b/summary.csv'"), std::string::npos) << script;
  EXPECT_NE(script.find("set output '/tmp/a''b/compare.png'"), std::string::npos);
  EXPECT_NE(script.find("set output '/tmp/a''b/compare.svg'"), std::string::npos);
  EXPECT_NE(script.find("designs = 'serial vertical'"), std::string::npos);
  EXPECT_NE(script.find("set xrange [0.5:3.5]"), std::string::npos);
  EXPECT_NE(script.find("pick($7)"), std::string::npos);  // speed-up over serial
  request.overSerial = false;
  EXPECT_NE(chartScript(request).find("pick($8)"), std::string::npos);  // over one thread
}

TEST(DrawChart, RealGnuplotDrawsBothFilesInAnAwkwardFolder) {
  if (findInPath("gnuplot").empty()) GTEST_SKIP() << "gnuplot is not installed";
  TempDir dir;
  // A folder name that a shell would turn into commands.
  const std::filesystem::path folder = dir / "it's `touch ran1` $(touch ran2)";
  std::filesystem::create_directory(folder);
  writeFile(folder / "summary.csv", std::string(kSummaryHeader) +
                                        "\nserial,1,2.0,2.0,2.1,0.1,1,1,1,0.05\n"
                                        "vertical,1,0.01,0.01,0.011,0.1,200,1,1,0.1\n"
                                        "vertical,2,0.006,0.005,0.007,0.1,333,1.66,0.83,0.33\n");
  ChartRequest request;
  request.summaryCsv = folder / "summary.csv";
  request.png = folder / "compare.png";
  request.svg = folder / "compare.svg";
  request.designs = {"serial", "vertical"};
  request.title = "a title with 'quotes' and under_scores";
  request.maxThreads = 2;
  const ChartResult drawn = drawChart(request);
  EXPECT_TRUE(drawn.drawn) << drawn.problem;
  EXPECT_EQ(drawn.problem, "");
  const std::string png = readFile(request.png);
  ASSERT_GT(png.size(), 8000u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  const std::string svg = readFile(request.svg);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("vertical"), std::string::npos);
  EXPECT_NE(svg.find("under_scores"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "ran1"));
  EXPECT_FALSE(std::filesystem::exists(dir / "ran2"));
  EXPECT_FALSE(std::filesystem::exists("ran1"));
  EXPECT_FALSE(std::filesystem::exists("ran2"));
  // gnuplot drew into temporary files beside the charts, none of which is left.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"compare.png", "compare.svg", "summary.csv"}));
}

// A gnuplot that fails leaves the older charts as they were.
TEST(DrawChart, AFailedChartLeavesTheOlderOne) {
  if (findInPath("gnuplot").empty()) GTEST_SKIP() << "gnuplot is not installed";
  TempDir dir;
  writeFile(dir / "summary.csv", "not a summary at all\n");
  writeFile(dir / "compare.png", "older png");
  writeFile(dir / "compare.svg", "older svg");
  ChartRequest request;
  request.summaryCsv = dir / "summary.csv";
  request.png = dir / "compare.png";
  request.svg = dir / "compare.svg";
  request.designs = {"serial"};
  request.title = "broken";
  const ChartResult drawn = drawChart(request);
  EXPECT_FALSE(drawn.drawn);
  EXPECT_FALSE(drawn.problem.empty());
  EXPECT_EQ(readFile(dir / "compare.png"), "older png");
  EXPECT_EQ(readFile(dir / "compare.svg"), "older svg");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++files;
  }
  EXPECT_EQ(files, 3u);
}

}  // namespace
