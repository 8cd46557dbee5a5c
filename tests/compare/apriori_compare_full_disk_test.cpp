// apriori-compare when its charts do not fit: on a nearly full file system
// (a small tmpfs, as root) and under a file size limit (anyone). gnuplot
// exits 0 after a failed write, so a cut-off PNG or an empty SVG used to
// replace the older charts with status 0 and "chart: ..." on the table.
// Expected: the older charts kept byte for byte, one clear message, status 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "compare/gnuplot.h"
#include "tests/support/test_support.h"
#include "tools/generator/transaction_generator.h"

using namespace apriori::compare;
using namespace apriori::tools;

namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::RunResult;
using test_support::TempDir;
using test_support::writeFile;

const std::string kCompare = APRIORI_BIN_DIR "/apriori-compare";

// 300 baskets over 40 items: charts of some 30 KB each, CSV files of a few hundred bytes.
void writeBaskets(const fs::path& file) {
  BasketConfig config;
  config.numTransactions = 300;
  config.numItems = 40;
  config.avgTransactionSize = 6;
  config.numPatterns = 20;
  config.seed = 3;
  std::ostringstream out;
  generateBaskets(config, out);
  writeFile(file, out.str());
}

std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> list;
  for (const auto& entry : fs::directory_iterator(folder)) {
    list.push_back(entry.path().filename().string());
  }
  std::sort(list.begin(), list.end());
  return list;
}

const std::vector<std::string> kOwnFiles = {"compare.png", "compare.svg", "runs.csv",
                                            "summary.csv"};

// The first comparison fits; the second, with more designs and threads,
// finds its charts do not (run under $LIMIT, if set). The script leaves the charts of both and the
// second run's streams and status in `results` (before/, after/).
const char* const kFirstThenSecond =
    R"(first() { "$COMPARE" "$DATA" -s 10% -d eclat -t 1 -r 1 -o "$OUT" >/dev/null 2>&1 || exit 91
  mkdir -p "$RESULTS/before" "$RESULTS/after" && cp "$OUT"/compare.* "$RESULTS/before/"; }
second() { ( eval "${LIMIT:-}"; exec "$COMPARE" "$DATA" -s 10% -d eclat,vertical -t 1,2 -r 1 \
    -o "$OUT" ) >"$RESULTS/stdout" 2>"$RESULTS/stderr"
  echo $? >"$RESULTS/status"; cp "$OUT"/* "$RESULTS/after/"; })";

void expectOlderChartsKept(const fs::path& results, const std::string& reason) {
  const std::string stderrText = readFile(results / "stderr");
  EXPECT_EQ(readFile(results / "status"), "1\n") << stderrText;
  EXPECT_NE(stderrText.find("compare.png: " + reason), std::string::npos) << stderrText;
  EXPECT_NE(stderrText.find("the older charts are kept"), std::string::npos) << stderrText;
  const std::string stdoutText = readFile(results / "stdout");
  EXPECT_EQ(stdoutText.find("chart:"), std::string::npos) << stdoutText;
  // The CSV files fit and are the second run's: two designs on two thread counts.
  EXPECT_NE(stdoutText.find("summary: "), std::string::npos) << stdoutText;
  EXPECT_EQ(names(results / "after"), kOwnFiles) << "a temporary file was left";
  // Compared whole, not printed: a chart is tens of kilobytes.
  EXPECT_TRUE(readFile(results / "after" / "compare.png") ==
              readFile(results / "before" / "compare.png"))
      << "compare.png was replaced";
  EXPECT_TRUE(readFile(results / "after" / "compare.svg") ==
              readFile(results / "before" / "compare.svg"))
      << "compare.svg was replaced";
  EXPECT_GT(fs::file_size(results / "before" / "compare.png"), 8192u);
  const std::string summary = readFile(results / "after" / "summary.csv");
  EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 5) << summary;
}

TEST(AprioriCompareFullDisk, ANearlyFullFileSystemKeepsTheOlderCharts) {
  if (findInPath("gnuplot").empty()) GTEST_SKIP() << "gnuplot is not installed";
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  if (access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "needs unshare (util-linux)";
  TempDir dir;
  writeBaskets(dir / "baskets.txt");
  fs::create_directory(dir / "disk");
  fs::create_directory(dir / "results");
  // In a mount namespace of its own, so that the tmpfs goes with the script.
  const std::string script = std::string(kFirstThenSecond) + R"(
mount -t tmpfs -o size=256k tmpfs "$DISK" || exit 90
OUT="$DISK/out"
first
# Fill the disk until 12 KB are left: three pages, which the CSV files fit in.
free=$(( $(stat -f -c %a "$DISK") * $(stat -f -c %S "$DISK") ))
head -c $((free - 12288)) /dev/zero >"$DISK/fill" || exit 92
free=$(( $(stat -f -c %a "$DISK") * $(stat -f -c %S "$DISK") ))
[ "$free" -ge 4096 ] && [ "$free" -le 24576 ] || exit 93
second)";
  const RunResult run = test_support::runProgram(
      "/usr/bin/env",
      {"COMPARE=" + kCompare, "DATA=" + (dir / "baskets.txt").string(),
       "DISK=" + (dir / "disk").string(), "RESULTS=" + (dir / "results").string(),
       "/usr/bin/unshare", "-m", "--propagation", "private", "/bin/bash", "-c", script},
      "", dir.path(), 300);
  if (run.exitCode == 90 || (run.exitCode != 0 && run.stderrText.find("unshare") == 0)) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << run.stderrText;
  }
  ASSERT_EQ(run.exitCode, 0) << "91: the first run failed; 92, 93: the disk was not filled\n"
                             << run.stderrText;
  expectOlderChartsKept(dir / "results", "No space left on device");
}

// Anyone can limit the size of the files a program writes. With SIGXFSZ
// ignored (inherited by gnuplot too), a write beyond the limit fails.
TEST(AprioriCompareFullDisk, AFileSizeLimitKeepsTheOlderCharts) {
  if (findInPath("gnuplot").empty()) GTEST_SKIP() << "gnuplot is not installed";
  TempDir dir;
  writeBaskets(dir / "baskets.txt");
  fs::create_directory(dir / "results");
  const std::string script = std::string(kFirstThenSecond) + R"(
OUT="$PWD/out"
first
LIMIT="trap '' XFSZ; ulimit -f 8"
second)";
  const RunResult run =
      test_support::runProgram("/usr/bin/env",
                               {"COMPARE=" + kCompare, "DATA=" + (dir / "baskets.txt").string(),
                                "RESULTS=" + (dir / "results").string(), "/bin/bash", "-c", script},
                               "", dir.path(), 300);
  ASSERT_EQ(run.exitCode, 0) << "91: the first run failed\n" << run.stderrText;
  expectOlderChartsKept(dir / "results", "File too large");
}

}  // namespace
