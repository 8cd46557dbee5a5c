// apriori-compare as a user runs it: the real program on small generated
// files in a temporary folder, its table, both CSV files and the chart, and
// a clear refusal of every bad argument.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "compare/chart.h"
#include "mining/designs/design.h"
#include "tests/support/test_support.h"
#include "tools/generator/transaction_generator.h"

using namespace apriori::mining;
using namespace apriori::compare;
using namespace apriori::tools;

namespace {

using test_support::readFile;
using test_support::RunResult;
using test_support::TempDir;
using test_support::writeFile;

// APRIORI_BIN_DIR has to be a macro that expands to a string literal, because it is joined to the
// literal after it at compile time.
const std::string kCompare = APRIORI_BIN_DIR "/apriori-compare";

// The program runs inside the temporary folder, so relative names in the arguments, such as
// baskets.txt or results/today, land there and the tests look for the output under dir.
RunResult compare(const TempDir& dir, const std::vector<std::string>& args) {
  return test_support::runProgram(kCompare, args, "", dir.path(), 300);
}

// A final line end adds no empty element, so the size of a CSV file's list is its header plus its
// rows: one run gives 2.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> list;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) list.push_back(line);
  return list;
}

// 150 T10I4-like baskets over 30 items: every design mines it in milliseconds.
void writeBaskets(const TempDir& dir) {
  // The fixed seed keeps the data the same from run to run. Other tests lean on these values: the
  // heading with 23 occurring items, 10% giving a support of 15, and 151 being refused as above
  // the 150 transactions. Change them together.
  BasketConfig config;
  config.numTransactions = 150;
  config.numItems = 30;
  config.avgTransactionSize = 6;
  config.numPatterns = 20;
  config.seed = 4;
  std::ostringstream out;
  generateBaskets(config, out);
  writeFile(dir / "baskets.txt", out.str());
}

// The itemset count of every row of runs.csv (all equal) and the row count.
std::pair<std::vector<std::string>, std::size_t> runsColumn(const std::string& csv) {
  std::vector<std::string> itemsets;
  const std::vector<std::string> rows = lines(csv);
  // Row 0 is the header, so the text must have one. The count is taken from behind the last comma,
  // which ties this helper to the itemset count staying the last column of runs.csv.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    itemsets.push_back(rows[i].substr(rows[i].rfind(',') + 1));
  }
  return {itemsets, rows.size() - 1};
}

TEST(AprioriCompare, TableCsvFilesAndChartOfTwoDesigns) {
  TempDir dir;
  writeBaskets(dir);
  // The last folder of --out is made when missing.
  std::filesystem::create_directory(dir / "results");
  const RunResult run =
      compare(dir, {"baskets.txt", "--support", "10%", "--designs", "per-candidate,serial",
                    "--threads", "2,1", "--repeat", "3", "--out", "results/today"});
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  EXPECT_EQ(run.stderrText.find('\r'), std::string::npos) << "progress on a pipe";

  // The heading names the file, its size (the distinct items that occur) and
  // the support in transactions.
  EXPECT_NE(run.stdoutText.find("baskets.txt, 150 transactions x 23 items, minimum support 15"),
            std::string::npos)
      << run.stdoutText;
  const std::vector<std::string> out = lines(run.stdoutText);
  const auto header = std::find_if(out.begin(), out.end(),
                                   [](const std::string& l) { return l.rfind("design ", 0) == 0; });
  ASSERT_NE(header, out.end()) << run.stdoutText;
  ASSERT_GE(out.end() - header, 4);
  EXPECT_EQ(header[1].rfind("per-candidate ", 0), 0u) << header[1];
  EXPECT_EQ(header[3].rfind("serial ", 0), 0u) << header[3];

  const std::filesystem::path folder = dir / "results/today";
  const auto [itemsets, runs] = runsColumn(readFile(folder / "runs.csv"));
  EXPECT_EQ(runs, 9u);  // (per-candidate at 1 and 2, serial at 1) x 3
  ASSERT_FALSE(itemsets.empty());
  EXPECT_NE(itemsets[0], "0");
  // A copy: clang cannot capture a structured binding in a lambda.
  const std::string first = itemsets[0];
  EXPECT_TRUE(std::all_of(itemsets.begin(), itemsets.end(),
                          [&](const std::string& n) { return n == first; }));
  EXPECT_NE(run.stdoutText.find(itemsets[0] + " frequent itemsets in every run"),
            std::string::npos);
  const std::vector<std::string> runRows = lines(readFile(folder / "runs.csv"));
  // Interleaved: the configurations take turns, repetition by repetition.
  EXPECT_EQ(runRows[1].substr(0, 17), "per-candidate,1,1");
  EXPECT_EQ(runRows[2].substr(0, 17), "per-candidate,2,1");
  EXPECT_EQ(runRows[3].substr(0, 10), "serial,1,1");
  EXPECT_EQ(runRows[4].substr(0, 17), "per-candidate,1,2");

  const std::vector<std::string> summary = lines(readFile(folder / "summary.csv"));
  ASSERT_EQ(summary.size(), 4u);
  EXPECT_EQ(summary[0].rfind("design,threads,", 0), 0u);
  EXPECT_EQ(summary[3].rfind("serial,1,", 0), 0u);
  // The serial row is its own baseline: speed-ups and efficiency of 1.
  EXPECT_NE(summary[3].find(",1,1,1,"), std::string::npos) << summary[3];

  if (findInPath("gnuplot").empty()) {
    EXPECT_NE(run.stderrText.find("gnuplot"), std::string::npos);
  } else {
    EXPECT_EQ(readFile(folder / "compare.png").substr(0, 4), "\x89PNG");
    EXPECT_NE(readFile(folder / "compare.svg").find("<svg"), std::string::npos);
    EXPECT_NE(run.stdoutText.find("compare.png"), std::string::npos);
  }
}

// The PATH handed to env names a folder that is never created, so gnuplot stays out of reach even
// where it is installed. The program itself still starts, since its name contains a slash and
// needs no search.
TEST(AprioriCompare, WithoutGnuplotTheCsvFilesAreStillWrittenAndTheWayToAChartIsSaid) {
  TempDir dir;
  writeBaskets(dir);
  // The working folder is the default output folder.
  const RunResult run =
      test_support::runProgram("/usr/bin/env",
                               {"PATH=" + (dir / "no-such-folder").string(), kCompare,
                                "baskets.txt", "-s", "15", "-d", "serial", "-r", "1"},
                               "", dir.path(), 120);
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  EXPECT_NE(run.stderrText.find("gnuplot is not installed"), std::string::npos) << run.stderrText;
  EXPECT_NE(run.stderrText.find("make compare"), std::string::npos) << run.stderrText;
  EXPECT_EQ(lines(readFile(dir / "runs.csv")).size(), 2u);
  EXPECT_EQ(lines(readFile(dir / "summary.csv")).size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(dir / "compare.png"));
}

TEST(AprioriCompare, EveryDesignAgreesOrIsReportedAsNotRunning) {
  TempDir dir;
  writeBaskets(dir);
  const RunResult run =
      compare(dir, {"baskets.txt", "--support", "8", "--threads", "1,2", "--repeat", "1"});
  ASSERT_NE(run.exitCode, -1) << "signal " << run.signal;
  // Each run is checked against the first: a FAIL would be a wrong design.
  EXPECT_EQ(run.stderrText.find("FAIL"), std::string::npos) << run.stderrText;
  const std::vector<std::string> summary = lines(readFile(dir / "summary.csv"));
  // A design that cannot run on this machine is accepted as long as it is reported in both streams
  // and the status is 1. Otherwise the summary must be complete: with five designs that is the
  // header, one serial row and 2 x 4 others, 10 lines.
  if (run.exitCode == 0) {
    // serial once, every other design at 1 and 2 threads.
    EXPECT_EQ(summary.size(), 1 + 1 + 2 * (allDesigns().size() - 1));
  } else {
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.stderrText.find("failed:"), std::string::npos) << run.stderrText;
    EXPECT_NE(run.stdoutText.find(": failed at "), std::string::npos) << run.stdoutText;
  }
}

TEST(AprioriCompare, BadArgumentsGetOneMessageAndNoOutput) {
  TempDir dir;
  writeBaskets(dir);
  writeFile(dir / "a-file", "");
  const std::string rootMissing = "/apriori-compare-test-missing-" + std::to_string(getpid());
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{}, 2, "file"},
      {{"baskets.txt"}, 2, "--support"},
      {{"baskets.txt", "-s", "2", "--frobnicate"}, 2, "frobnicate"},
      {{"baskets.txt", "-s", "2", "-d", "serial,fastest"}, 2, "no design \"fastest\""},
      {{"baskets.txt", "-s", "2", "-t", "1,100000000"}, 2, "from 1 to"},
      {{"baskets.txt", "-s", "2", "-t", "0"}, 2, "from 1 to"},
      {{"baskets.txt", "-s", "2", "-t", "1;2"}, 2, "not a whole number"},
      {{"baskets.txt", "-s", "2", "-r", "0"}, 2, "from 1 to"},
      {{"baskets.txt", "-s", "2", "-r", "-4"}, 2, "from 1 to"},
      {{"baskets.txt", "-s", "2", "-r", "many"}, 2, "many"},
      // An empty repeat used to become 0 repetitions.
      {{"baskets.txt", "-s", "2", "-r", ""}, 2, "--repeat \"\": the repetitions must be"},
      {{"baskets.txt", "-s", "2", "-r", "2.5"}, 2, "--repeat \"2.5\""},
      {{"baskets.txt", "-s", "2", "-r", "1001"}, 2, "from 1 to 1000"},
      {{"baskets.txt", "-s", "lots"}, 2, "--support \"lots\""},
      {{"baskets.txt", "-s", "-5"}, 2, "negative"},
      {{"baskets.txt", "-s", "151"}, 2, "above the 150 transactions"},
      {{"baskets.txt", "-s", "0"}, 2, "at least 1"},
      {{"missing.txt", "-s", "2"}, 1, "missing.txt"},
      {{"baskets.txt", "-s", "2", "-o", "a-file"}, 1, "a-file"},
      {{"baskets.txt", "-s", "2", "-o", "a-file/below"}, 1, "a-file/below"},
      {{"baskets.txt", "-s", "2", "-o", "/proc/version/x"}, 1, "/proc/version/x"},
      {{"baskets.txt", "-s", "2", "--format", "csv"}, 2, "csv"},
      {{"baskets.txt", "-s", "2", "--header"}, 2, "--header applies to --format tid-item only"},
      {{"baskets.txt", "-s", "2", "--separator", ";;"}, 2, "--separator ;;: give one byte"},
      {{"baskets.txt", "-s", "2", "--format", "onehot", "--separator", "\""}, 2, "double quote"},
      // Only the last folder is made; a missing parent is refused, as apriori-mine does.
      {{"baskets.txt", "-s", "2", "-o", "gone/below"},
       1,
       "apriori-compare: cannot write gone/below: No such file or directory (--out makes the last "
       "folder only, and gone is missing)\n"},
      {{"baskets.txt", "-s", "2", "-o", "gone/deeper/below/"}, 1, "and gone/deeper is missing"},
      {{"baskets.txt", "-s", "2", "-o", rootMissing + "/x"},
       1,
       "cannot write " + rootMissing + "/x: No such file or directory"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + ' ';
    const RunResult run = compare(dir, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << shown << run.stderrText;
    EXPECT_NE(run.stderrText.find(c.says), std::string::npos) << shown << run.stderrText;
    EXPECT_FALSE(std::filesystem::exists(dir / "runs.csv")) << shown;
    EXPECT_FALSE(std::filesystem::exists(dir / "gone")) << shown;
    // As root the whole tree used to be made at /.
    EXPECT_FALSE(std::filesystem::exists(rootMissing)) << shown;
  }
}

// The same five transactions in each format apriori-mine reads: at support 3
// they hold 8 frequent itemsets (a, b, c, d, ab, ac, bc, cd).
TEST(AprioriCompare, ReadsEveryFormatAprioriMineReads) {
  TempDir dir;
  writeFile(dir / "numbers.csv", "0,1,2\n0,1\n1,2,3\n0,2,3\n0,1,2,3\n");
  writeFile(dir / "names.txt", "a b c\na b\nb c d\na c d\na b c d\n");
  writeFile(dir / "onehot.csv", "a,b,c,d\n1,1,1,0\n1,1,0,0\n0,1,1,1\n1,0,1,1\n1,1,1,1\n");
  writeFile(dir / "pairs.txt",
            "tid item\n1 a\n1 b\n1 c\n2 a\n2 b\n3 b\n3 c\n3 d\n4 a\n4 c\n4 d\n5 d\n5 c\n5 b\n"
            "5 a\n");
  const std::vector<std::vector<std::string>> cases = {
      {"numbers.csv", "--separator", ","},
      {"names.txt", "--format", "names"},
      {"onehot.csv", "--format", "onehot"},
      {"pairs.txt", "--format", "tid-item", "--header"},
  };
  for (std::vector<std::string> args : cases) {
    SCOPED_TRACE(args[0]);
    for (const char* more : {"-s", "3", "-d", "serial,eclat,vertical", "-t", "1,2", "-r", "1"}) {
      args.push_back(more);
    }
    const RunResult run = compare(dir, args);
    EXPECT_EQ(run.exitCode, 0) << run.stderrText;
    EXPECT_NE(run.stdoutText.find(": " + args[0] + ", 5 transactions x 4 items, minimum support 3"),
              std::string::npos)
        << run.stdoutText;
    EXPECT_NE(run.stdoutText.find("\n8 frequent itemsets in every run"), std::string::npos)
        << run.stdoutText;
  }
  // A names file read as numbers is refused with the hint, which now works.
  const RunResult numbers = compare(dir, {"names.txt", "-s", "3", "-d", "eclat", "-r", "1"});
  EXPECT_EQ(numbers.exitCode, 1);
  EXPECT_NE(numbers.stderrText.find("names.txt:1:1: 'a' is not an item number; for item names "
                                    "use --format names"),
            std::string::npos)
      << numbers.stderrText;
}

// Root with setpriv, a program nobody may run and a folder nobody may enter
// (CI may build in a folder only root can enter).
bool canActAsNobody(const std::filesystem::path& dir) {
  if (access("/usr/bin/setpriv", X_OK) != 0) return false;
  const RunResult probe =
      test_support::runProgram("/usr/bin/setpriv",
                               {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "/bin/sh",
                                "-c", "test -x \"$0\" && cd \"$1\"", kCompare, dir.string()},
                               "", std::filesystem::temp_directory_path());
  return probe.exitCode == 0;
}

// Root may write anywhere, so as root (CI) the program runs as nobody.
TEST(AprioriCompare, UnwritableFolderIsRefusedBeforeAnyMining) {
  namespace fs = std::filesystem;
  TempDir dir;
  writeBaskets(dir);
  fs::create_directory(dir / "locked");
  const fs::perms readAndEnter = fs::perms::owner_read | fs::perms::owner_exec |
                                 fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(dir / "locked", readAndEnter);
  const std::vector<std::string> args = {"baskets.txt", "-s", "2", "-o", "locked"};
  RunResult run;
  if (geteuid() != 0) {
    run = compare(dir, args);
  } else {
    fs::permissions(dir.path(), readAndEnter | fs::perms::owner_write);
    fs::permissions(dir / "baskets.txt", fs::perms::owner_read | fs::perms::owner_write |
                                             fs::perms::group_read | fs::perms::others_read);
    if (!canActAsNobody(dir.path())) {
      GTEST_SKIP() << "as root this needs setpriv and paths the user nobody may use";
    }
    std::vector<std::string> asNobody = {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                         kCompare};
    asNobody.insert(asNobody.end(), args.begin(), args.end());
    run = test_support::runProgram("/usr/bin/setpriv", asNobody, "", dir.path(), 300);
  }
  EXPECT_EQ(run.exitCode, 1) << run.stderrText;
  EXPECT_NE(run.stderrText.find("cannot write there"), std::string::npos) << run.stderrText;
  EXPECT_EQ(run.stdoutText, "");
  EXPECT_TRUE(fs::is_empty(dir / "locked"));
  fs::permissions(dir / "locked", fs::perms::owner_all);
}

TEST(AprioriCompare, HelpListsTheDesigns) {
  TempDir dir;
  const RunResult run = compare(dir, {"--help"});
  EXPECT_EQ(run.exitCode, 0);
  // The designs as every tool's --help lists them, "  NAME   summary".
  for (const char* name :
       {"\n  serial ", "\n  per-candidate ", "\n  per-level ", "\n  count-distribution ",
        "\n  vertical ", "--repeat", "--output", "--format", "--separator", "--header"}) {
    EXPECT_NE(run.stdoutText.find(name), std::string::npos) << name;
  }
}

}  // namespace
