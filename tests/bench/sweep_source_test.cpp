// The transaction file between the serial run and the sweep, and the summary
// after a pass, with the real apriori-bench on a pseudo-terminal. The program
// is stopped while its serial run is on the progress line; the test changes
// the file and lets it go on. The sweep shows "loading F for N threads"
// before it checks the file for N, so whatever the terminal shows at the stop
// says which thread counts can no longer have been checked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/bench/bench_e2e_support.h"
#include "tests/bench/terminal_child.h"
#include "tools/generator/transaction_generator.h"

using namespace apriori::tools;

namespace {

using namespace bench_e2e;
namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& needle) {
  return text.find(needle) != std::string::npos;
}

// The highest N of "loading dense.txt for N threads" on the terminal, 0 for none.
int lastCountShown(const std::string& terminal) {
  int shown = 0;
  for (int n = 2; n < 64; ++n) {
    if (contains(terminal, "loading dense.txt for " + std::to_string(n) + " threads")) shown = n;
  }
  return shown;
}

struct ChangeCase {
  const char* name;
  void (*change)(const fs::path& file);
  const char* message;  // what the line says happened to the file
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

const char* const kChanged = "changed (size, modification time or inode)";

void appendLine(const fs::path& file) { std::ofstream(file, std::ios::app) << "1 2\n"; }

void touchOnly(const fs::path& file) {
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(10));
}

// A copy renamed over the file: same bytes, another inode.
void replaceByCopy(const fs::path& file) {
  const fs::path copy = file.string() + ".copy";
  fs::copy_file(file, copy);
  fs::rename(copy, file);
}

void replaceByFifo(const fs::path& file) {
  fs::remove(file);
  mkfifo(file.c_str(), 0600);
}

// Same inode, size and modification time, but the first item is now 99,
// beyond the 12 items: only the reload itself can find out.
void spoilInPlace(const fs::path& file) {
  const auto modified = fs::last_write_time(file);
  std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
  std::string head(2, ' ');
  io.read(head.data(), 2);
  io.seekp(0);
  io << "99";
  io.close();
  fs::last_write_time(file, modified);
}

class SourceBetweenRuns : public ::testing::TestWithParam<ChangeCase> {
 protected:
  void SetUp() override {
    // Every line starts with an item, so spoilInPlace has two bytes to change.
    std::ofstream out(dir_ / "dense.txt");
    generateDense(100000, 12, 0.3, 11, out);
  }
  test_support::TempDir dir_;
};

// One line naming the file and the thread count, status 1, and the rows of
// the counts mined before the change stay.
TEST_P(SourceBetweenRuns, StopsTheSweepWithOneLine) {
  TerminalChild child(kProgram, "dense.txt\n100000\n12\n9\n%10\nn\n", dir_.path());
  ASSERT_TRUE(child.waitFor("apriori-bench: serial run")) << child.terminal();
  child.stop();
  const int shown = lastCountShown(child.terminal());
  GetParam().change(dir_ / "dense.txt");
  child.resume();
  EXPECT_EQ(child.finish(), 1) << child.terminal();

  // Shown but maybe not yet checked: that count or the next one stops.
  const int first = shown == 0 ? 2 : shown;
  int stoppedAt = 0;
  for (int n = first; n <= first + 1 && n < 9; ++n) {
    if (contains(child.terminal(), "before the run with " + std::to_string(n) + " threads")) {
      stoppedAt = n;
    }
  }
  ASSERT_NE(stoppedAt, 0) << "shown " << shown << "\n" << child.terminal();
  if (shown == 0) {
    EXPECT_EQ(stoppedAt, 2);
  }
  EXPECT_TRUE(contains(child.terminal(), "apriori-bench: \"dense.txt\" " +
                                             std::string(GetParam().message) +
                                             " after the serial run; the sweep stops"))
      << child.terminal();
  std::vector<int> before;
  for (int n = 2; n < stoppedAt; ++n) before.push_back(n);
  EXPECT_EQ(threadCounts(rowsOf(test_support::readFile(dir_ / "stats.csv"))), before);
  // Standard output is the dialogue up to the support, without the continue question.
  EXPECT_EQ(child.stdoutText(), passQuestions());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SourceBetweenRuns,
    ::testing::Values(ChangeCase{"Deleted", [](const fs::path& f) { fs::remove(f); }, "is gone"},
                      ChangeCase{"Appended", appendLine, kChanged},
                      ChangeCase{"Touched", touchOnly, kChanged},
                      ChangeCase{"ReplacedByACopy", replaceByCopy, kChanged},
                      ChangeCase{"ReplacedByAFifo", replaceByFifo, "is no longer a regular file"},
                      ChangeCase{"UnreadableWithTheSameIdentity", spoilInPlace,
                                 "could not be read again"}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ the summary

class SummaryOnTerminal : public Bench {};

// After the sweep, standard error on a terminal gets the table; standard
// output stays exactly the dialogue. (Without a terminal nothing is added:
// the end-to-end tests check that standard error stays empty.)
TEST_F(SummaryOnTerminal, ShowsEveryRunAndWhereTheRowsAre) {
  TerminalChild child(kProgram, "data.txt\n60\n20\n5\n6\nn\n", dir_.path());
  EXPECT_EQ(child.finish(), 0) << child.terminal();
  EXPECT_EQ(child.stdoutText(), passQuestions() + kContinue);
  const std::string& shown = child.terminal();
  EXPECT_TRUE(contains(shown,
                       "apriori-bench: data.txt, 60 transactions, 20 items, minimum "
                       "support 6\r\n"))
      << shown;
  EXPECT_TRUE(contains(shown, "  threads     time (s)  speed-up  efficiency\r\n")) << shown;
  EXPECT_TRUE(contains(shown, "   serial ")) << shown;
  const std::vector<Row> rows = rowsOf(test_support::readFile(dir_ / "stats.csv"));
  ASSERT_EQ(threadCounts(rows), (std::vector<int>{2, 3, 4}));
  for (const Row& row : rows) {
    // The row of the table: count, time, then speed-up and efficiency to three decimals.
    char speedUp[32], efficacity[32];
    std::snprintf(speedUp, sizeof speedUp, "%.3f", row.speedUp);
    std::snprintf(efficacity, sizeof efficacity, "%.3f", row.efficacity);
    const std::string start = "\n        " + std::to_string(row.nbThreads) + " ";
    const std::size_t at = shown.find(start);
    ASSERT_NE(at, std::string::npos) << row.nbThreads << "\n" << shown;
    const std::string line = shown.substr(at + 1, shown.find('\r', at + 1) - at - 1);
    EXPECT_TRUE(contains(line, speedUp)) << line << " speed-up " << speedUp;
    EXPECT_TRUE(contains(line, efficacity)) << line << " efficiency " << efficacity;
  }
  const std::string where = fs::canonical(dir_.path()).string() + "/stats.csv";
  EXPECT_TRUE(contains(shown, "rows in " + where + "\r\n") ||
              contains(shown, "rows in " + (dir_.path() / "stats.csv").string() + "\r\n"))
      << shown;
}

}  // namespace
