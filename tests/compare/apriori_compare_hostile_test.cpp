// apriori-compare against what a hostile run tried, for real in a temporary
// folder: an output folder whose name gnuplot would run as a command, its
// own files replaced by links or a FIFO, and a sweep in which every
// configuration fails. Each gets a clear message and a status; nothing is
// run, followed, waited on or overwritten.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compare/chart.h"
#include "tests/support/test_support.h"

using namespace apriori::compare;

namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::RunResult;
using test_support::TempDir;
using test_support::writeFile;

const std::string kCompare = APRIORI_BIN_DIR "/apriori-compare";

using test_support::kSanitized;

RunResult compare(const TempDir& dir, const std::vector<std::string>& args) {
  return test_support::runProgram(kCompare, args, "", dir.path(), 300);
}

// A few transactions that every design mines at once.
void writeSmallData(const TempDir& dir) {
  writeFile(dir / "small.txt", "0 1 2\n0 1\n1 2 3\n0 2 3\n0 1 2 3\n");
}

// gnuplot reads a data file named "<cmd" and an output named "|cmd" as
// shell commands; the folder's name starts every path handed to it. The
// command would make "X" in the working folder.
TEST(AprioriCompareHostile, AFolderNameIsNeverRunAsACommand) {
  for (const std::string name : {"<touch X;", "|touch X;", "<touch X", "|touch X"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    writeSmallData(dir);
    const RunResult run = compare(dir, {"small.txt", "-s", "2", "-d", "serial,vertical", "-t", "1",
                                        "-r", "1", "--out", name});
    EXPECT_EQ(run.exitCode, 0) << run.stderrText;
    EXPECT_FALSE(fs::exists(dir / "X")) << "gnuplot ran the folder's name";
    EXPECT_FALSE(fs::exists(dir / name / "X"));
    EXPECT_TRUE(fs::is_regular_file(dir / name / "summary.csv"));
    if (!findInPath("gnuplot").empty()) {
      EXPECT_GT(fs::file_size(dir / name / "compare.png"), 1000u) << run.stderrText;
      EXPECT_NE(run.stdoutText.find("chart: " + (dir / name / "compare.png").string()),
                std::string::npos)
          << run.stdoutText;
    }
  }
}

TEST(DrawChart, RefusesAPathGnuplotCouldReadAsACommand) {
  ChartRequest request;
  request.summaryCsv = "/tmp/summary.csv";
  request.png = "/tmp/compare.png";
  request.svg = "/tmp/compare.svg";
  struct Case {
    fs::path ChartRequest::*field;
    const char* path;
  };
  for (const Case& c : {Case{&ChartRequest::summaryCsv, "<touch X;/summary.csv"},
                        Case{&ChartRequest::png, "|touch X;/compare.png"},
                        Case{&ChartRequest::svg, "relative/compare.svg"},
                        Case{&ChartRequest::png, "/tmp/a\nsystem('touch X')\n/compare.png"}}) {
    ChartRequest bad = request;
    bad.*c.field = c.path;
    const ChartResult result = drawChart(bad);
    EXPECT_FALSE(result.drawn) << c.path;
    EXPECT_FALSE(result.gnuplotMissing);
    EXPECT_NE(result.problem.find(c.path), std::string::npos) << result.problem;
  }
}

struct OwnFileCase {
  const char* name;
  const char* file;  // in the output folder
  const char* kind;  // "link", "dangling" or "fifo"
  const char* says;
};

void PrintTo(const OwnFileCase& c, std::ostream* os) { *os << c.name; }

class OwnFileInTheWay : public testing::TestWithParam<OwnFileCase> {};

// Refused before anything is mined (no table), with the file named; a
// link's target is neither overwritten nor created, a FIFO never waited on.
TEST_P(OwnFileInTheWay, IsRefusedBeforeMining) {
  TempDir dir;
  writeSmallData(dir);
  fs::create_directory(dir / "out");
  writeFile(dir / "victim.txt", "precious\n");
  const fs::path file = dir / "out" / GetParam().file;
  const std::string kind = GetParam().kind;
  if (kind == "link") fs::create_symlink("../victim.txt", file);
  if (kind == "dangling") fs::create_symlink("../planted.txt", file);
  if (kind == "fifo") {
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  }
  const RunResult run =
      compare(dir, {"small.txt", "-s", "2", "-d", "serial", "-t", "1", "-r", "1", "--out", "out"});
  EXPECT_EQ(run.signal, 0) << "killed: it waited on the FIFO";
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.stdoutText, "");
  EXPECT_EQ(run.stderrText,
            "apriori-compare: cannot write " + file.string() + ": " + GetParam().says + "\n");
  EXPECT_EQ(readFile(dir / "victim.txt"), "precious\n");
  EXPECT_FALSE(fs::exists(dir / "planted.txt"));
  EXPECT_FALSE(fs::exists(dir / "out" / "summary.csv") &&
               GetParam().file != std::string("summary.csv"));
}

constexpr const char* kLink =
    "it is a symbolic link, and this program never writes its own files through one; remove the "
    "link or work in another folder";

INSTANTIATE_TEST_SUITE_P(
    Files, OwnFileInTheWay,
    testing::Values(
        OwnFileCase{"RunsFifo", "runs.csv", "fifo",
                    "it is a FIFO (named pipe), not a regular file; remove it or work in another "
                    "folder"},
        OwnFileCase{"RunsLink", "runs.csv", "link", kLink},
        OwnFileCase{"SummaryDangling", "summary.csv", "dangling", kLink},
        OwnFileCase{"PngLink", "compare.png", "link", kLink},
        OwnFileCase{"SvgDangling", "compare.svg", "dangling", kLink}),
    [](const testing::TestParamInfo<OwnFileCase>& info) { return std::string(info.param.name); });

// Every configuration fails (an output that explodes, under a memory limit):
// the program says so and fails, where it used to report "0 frequent itemsets
// in every run" and write empty figures over the last ones.
TEST(AprioriCompareHostile, EveryConfigurationFailedIsAFailure) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot start under a memory limit";
  TempDir dir;
  std::string wide;
  for (int item = 0; item < 30; ++item) wide += std::to_string(item) + ' ';
  writeFile(dir / "wide.txt", wide + "\n");
  writeFile(dir / "runs.csv", "the last comparison\n");
  const RunResult run = test_support::runProgram(
      "/bin/bash",
      {"-c", "ulimit -v 100000; exec \"$0\" wide.txt -s 1 -d vertical,count-distribution -t 1 -r 1",
       kCompare},
      "", dir.path(), 300);
  EXPECT_EQ(run.exitCode, 1) << run.stderrText;
  EXPECT_EQ(run.stdoutText.find("frequent itemsets in every run"), std::string::npos)
      << run.stdoutText;
  EXPECT_NE(run.stderrText.find("vertical, 1 thread failed: out of memory"), std::string::npos)
      << run.stderrText;
  EXPECT_NE(run.stderrText.find("apriori-compare: every configuration failed (see above), so "
                                "there is nothing to compare and no file was written\n"),
            std::string::npos)
      << run.stderrText;
  EXPECT_EQ(readFile(dir / "runs.csv"), "the last comparison\n");
  EXPECT_FALSE(fs::exists(dir / "summary.csv"));
}

}  // namespace
