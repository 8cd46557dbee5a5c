// The chart: paths and titles reach gnuplot only as string literals, so a
// quote, a backtick or $(...) in them is never run; with gnuplot installed a
// real PNG and SVG are drawn from a summary.csv.
#include "compare/chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "compare/report.h"
#include "tests/support/test_support.h"

using namespace apriori::compare;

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

TEST(ChartScript, NamesTheDataTheDesignsAndTheColumnsAndDrawsOnStandardOutput) {
  ChartRequest request;
  request.summaryCsv = "/tmp/a'b/summary.csv";
  request.png = "/tmp/a'b/compare.png";
  request.svg = "/tmp/a'b/compare.svg";
  request.designs = {"serial", "vertical"};
  request.title = "t.txt";
  request.maxThreads = 3;
  const std::string script = chartScript(request, ChartFormat::png);
  EXPECT_NE(script.find("datafile = '/tmp/a''b/summary.csv'"), std::string::npos) << script;
  EXPECT_NE(script.find("designs = 'serial vertical'"), std::string::npos);
  EXPECT_NE(script.find("set xrange [0.5:3.5]"), std::string::npos);
  EXPECT_NE(script.find("pick($7)"), std::string::npos);  // speed-up over serial
  EXPECT_NE(script.find("set terminal pngcairo"), std::string::npos);
  const std::string svg = chartScript(request, ChartFormat::svg);
  EXPECT_NE(svg.find("set terminal svg"), std::string::npos);
  EXPECT_EQ(svg.find("pngcairo"), std::string::npos);
  // gnuplot never opens a chart file: it would not say when writing it failed.
  for (const std::string& text : {script, svg}) {
    EXPECT_EQ(text.find("set output"), std::string::npos) << text;
    EXPECT_EQ(text.find("compare.png"), std::string::npos) << text;
    EXPECT_EQ(text.find("compare.svg"), std::string::npos) << text;
  }
  request.overSerial = false;
  EXPECT_NE(chartScript(request, ChartFormat::svg).find("pick($8)"), std::string::npos);
}

// A chart is whole only with its end: a PNG cut anywhere loses its IEND
// chunk, an SVG its closing tag.
TEST(CheckChart, AcceptsWholeChartsAndNamesWhatIsWrongWithCutOnes) {
  const std::string end("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  const std::string png = std::string("\x89PNG\r\n\x1a\n") + "some chunks" + end;
  const std::string svg = "<?xml version=\"1.0\"?>\n<svg width=\"10\">\n<g/>\n</svg>\n\n";
  struct Case {
    const char* name;
    std::string bytes;
    ChartFormat format;
    const char* says;  // empty: whole
  };
  const std::vector<Case> cases = {
      {"whole PNG", png, ChartFormat::png, ""},
      {"whole SVG", svg, ChartFormat::svg, ""},
      {"empty PNG", "", ChartFormat::png, "does not start as a PNG"},
      {"PNG cut in its end chunk", png.substr(0, png.size() - 1), ChartFormat::png, "cut off"},
      {"PNG cut in the middle", png.substr(0, 20), ChartFormat::png, "cut off"},
      {"SVG named a PNG", svg, ChartFormat::png, "does not start as a PNG"},
      {"empty SVG", "", ChartFormat::svg, "no <svg> element"},
      {"SVG cut in its closing tag", svg.substr(0, svg.find("</svg>") + 4), ChartFormat::svg,
       "cut off"},
      {"SVG without its end", svg.substr(0, svg.find("<g/>")), ChartFormat::svg, "cut off"},
  };
  for (const Case& c : cases) {
    const std::string verdict = checkChart(c.bytes, c.format);
    if (*c.says == '\0') {
      EXPECT_EQ(verdict, "") << c.name;
    } else {
      EXPECT_NE(verdict.find(c.says), std::string::npos) << c.name << ": " << verdict;
    }
  }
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
  // The charts were written through temporary files beside them, none of which is left.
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

// gnuplot ends with status 0 when its own writes fail (a full disk): what
// it hands over is judged by itself. Fake gnuplots in PATH stand for the
// ways it can go wrong; each leaves the older charts and no other file.
TEST(DrawChart, WhatGnuplotHandsOverIsCheckedBeforeAnyChartIsReplaced) {
  struct Case {
    const char* name;
    const char* script;  // after "#!/bin/sh"
    const char* says;
  };
  const std::vector<Case> cases = {
      {"cut-off PNG, status 0", "cat >/dev/null; printf '\\211PNG\\r\\n\\032\\nhalf'",
       "gnuplot's PNG is cut off (no end chunk), so there is no new chart"},
      {"nothing, status 0", "exit 0", "gnuplot's PNG does not start as a PNG"},
      {"failure", "cat >/dev/null; echo 'no terminal' >&2; exit 1",
       "gnuplot failed, so there is no new chart"},
      {"endless output", "exec yes", "gnuplot wrote more than 64 MB"},
      {"killed", "kill -9 $$", "gnuplot failed"},
  };
  const char* path = std::getenv("PATH");
  const std::string savedPath = path == nullptr ? "" : path;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directory(dir / "bin");
    writeFile(dir / "bin" / "gnuplot", std::string("#!/bin/sh\n") + c.script + "\n");
    std::filesystem::permissions(dir / "bin" / "gnuplot", std::filesystem::perms::owner_all);
    writeFile(dir / "summary.csv", std::string(kSummaryHeader) + "\nserial,1,2,2,2,0,1,1,1,0\n");
    writeFile(dir / "compare.png", "older png");
    writeFile(dir / "compare.svg", "older svg");
    ChartRequest request;
    request.summaryCsv = dir / "summary.csv";
    request.png = dir / "compare.png";
    request.svg = dir / "compare.svg";
    request.designs = {"serial"};
    request.title = "faked";
    setenv("PATH", ((dir / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    const ChartResult drawn = drawChart(request);
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_FALSE(drawn.drawn);
    EXPECT_FALSE(drawn.gnuplotMissing);
    EXPECT_NE(drawn.problem.find(c.says), std::string::npos) << drawn.problem;
    EXPECT_EQ(readFile(dir / "compare.png"), "older png");
    EXPECT_EQ(readFile(dir / "compare.svg"), "older svg");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      ++files;
    }
    EXPECT_EQ(files, 4u);  // bin, summary.csv and the two charts
  }
}

}  // namespace
