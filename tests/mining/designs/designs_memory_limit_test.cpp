// The level-wise designs under an address-space limit (ulimit -v), run as
// apriori-mine on 2 threads: memory that runs out inside a parallel region
// must end like memory that runs out anywhere else, with the one "not enough
// memory" line and exit status 1, never std::terminate (a signal) and never
// a partial output file. The limits sweep from too few for a second thread
// to enough for the whole run. The dense designs mine 600 rows over 2,000
// items, 40 a row: about 2 million candidate pairs, whose counts are
// allocated inside the counting region; the vertical design, whose level 2
// needs little, a chess-like set with 160,000 itemsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/generator/transaction_generator.h"

using namespace apriori::tools;

namespace {

using test_support::RunResult;
using test_support::TempDir;

const std::string kProgram = APRIORI_BIN_DIR "/apriori-mine";

using test_support::kSanitized;

struct Case {
  std::string design;
  bool wide;  // the wide sparse set, else the chess-like one
  int support;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.design; }

class MemoryLimit : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot start under an address-space limit";
    ASSERT_TRUE(std::filesystem::exists(kProgram)) << kProgram << " is not built";
    std::ofstream out(dir / "data.txt");
    if (GetParam().wide)
      generateDense(600, 2000, 0.02, 3, out);
    else
      generateDenseSpread(3200, 75, 0.99, 0.3, 42, out);
  }

  RunResult mine(const std::string& limit, const std::string& output) {
    const std::string script = limit + "exec '" + kProgram + "' data.txt --support " +
                               std::to_string(GetParam().support) + " --design " +
                               GetParam().design + " --threads 2 -o " + output;
    return test_support::runProgram("/bin/sh", {"-c", script}, "", dir.path());
  }

  TempDir dir;
};

TEST_P(MemoryLimit, EveryLimitEndsWithTheItemsetsOrTheMessageNeverASignal) {
  const RunResult free = mine("", "all.txt");
  ASSERT_EQ(free.exitCode, 0) << free.stderrText;
  const std::string all = test_support::readFile(dir / "all.txt");
  ASSERT_FALSE(all.empty());
  int short_ = 0;
  for (int kb = 20000; kb <= 100000; kb += 4000) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kb));
    std::filesystem::remove(dir / "out.txt");
    const RunResult run = mine("ulimit -v " + std::to_string(kb) + " && ", "out.txt");
    ASSERT_EQ(run.signal, 0) << run.stderrText;
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << ": " << run.stderrText;
    if (run.exitCode == 0) {
      EXPECT_EQ(test_support::readFile(dir / "out.txt"), all);
      continue;
    }
    // Too little for the second thread, or for the mining.
    const bool memory = run.stderrText.find("not enough memory") != std::string::npos;
    const bool threads =
        run.stderrText.find("--threads 2: the thread count must be from 1 to") != std::string::npos;
    EXPECT_TRUE(memory || threads) << run.stderrText;
    EXPECT_EQ(run.stderrText.find("terminate"), std::string::npos) << run.stderrText;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt")) << "a failed run left its output";
    short_ += memory ? 1 : 0;
  }
  EXPECT_GT(short_, 0) << "no limit ran out of memory: the sweep tests nothing";
}

INSTANTIATE_TEST_SUITE_P(Designs, MemoryLimit,
                         testing::Values(Case{"per-level", true, 5},
                                         Case{"count-distribution", true, 5},
                                         Case{"vertical", false, 1300}),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.design;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
