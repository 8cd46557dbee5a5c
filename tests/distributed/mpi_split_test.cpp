// One branch of the root holding most of the work, under the real mpirun:
// an item in every row, and a share of the rows where one item comes with
// a dense block of items that are otherwise rare, so that this item's
// branch holds about half of the itemsets and -np P could not scale if a
// unit were a whole branch. apriori-mpi cuts that branch into units of its
// children: the shared file still holds apriori-mine's bytes for every
// process and thread count, target and output form, and the units of the
// branch cut finer go to more than one process.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/distributed/mpi_run.h"

namespace {

using test_support::TempDir;
using test_support::writeFile;

// Item 0 in every row; item 1 in 30% of them with items 2 .. block + 1 at
// 85% each, which elsewhere come at 10%; a few rare items at 5%.
std::string dominatedFile(int rows, int block, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::bernoulli_distribution withBlock(0.3), dense(0.85), sparse(0.1), rare(0.05);
  std::string text;
  for (int r = 0; r < rows; ++r) {
    text += '0';
    const bool inBlock = withBlock(random);
    if (inBlock) text += " 1";
    for (int item = 2; item < block + 2; ++item) {
      if (inBlock ? dense(random) : sparse(random)) text += ' ' + std::to_string(item);
    }
    for (int item = 100; item < 110; ++item) {
      if (rare(random)) text += ' ' + std::to_string(item);
    }
    text += '\n';
  }
  return text;
}

std::string withoutTimes(const std::string& text) { return text.substr(0, text.find("times: ")); }

struct SplitCase {
  int processes;
  int threads;
  std::vector<std::string> options;  // apriori-mine's, the same for both
};

std::string nameOf(const SplitCase& c) {
  std::string name = std::to_string(c.processes) + "x" + std::to_string(c.threads);
  for (const std::string& option : c.options) {
    for (char ch : option) {
      if (std::isalnum(static_cast<unsigned char>(ch)) != 0) name += ch;
    }
  }
  return name;
}

void PrintTo(const SplitCase& c, std::ostream* out) { *out << nameOf(c); }

class DominatedBranch : public testing::TestWithParam<SplitCase> {};

TEST_P(DominatedBranch, MatchesAprioriMineByteForByte) {
  const SplitCase& c = GetParam();
  TempDir dir;
  writeFile(dir / "data.txt", dominatedFile(2000, 14, 3));
  std::vector<std::string> mine = {"data.txt", "--support", "150"};
  mine.insert(mine.end(), c.options.begin(), c.options.end());
  const auto expected = mpi_test::runMine(mine, dir.path());
  ASSERT_EQ(expected.exitCode, 0) << expected.stderrText;
  ASSERT_FALSE(expected.stdoutText.empty());
  std::vector<std::string> args = {
      "data.txt", "--support", "150",    "--threads", std::to_string(c.threads),
      "--output", "out.txt",   "--times"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const auto got = mpi_test::runMpi(c.processes, args, dir.path());
  ASSERT_EQ(got.signal, 0) << got.stderrText;
  ASSERT_EQ(got.exitCode, 0) << got.stderrText;
  EXPECT_TRUE(test_support::readFile(dir / "out.txt") == expected.stdoutText)
      << "the file differs from apriori-mine's";
  EXPECT_EQ(withoutTimes(got.stderrText), withoutTimes(expected.stderrText));
  // With several processes the dominant branch is cut finer, and said so.
  if (c.processes > 1) {
    EXPECT_TRUE(
        std::regex_search(got.stderrText, std::regex("units \\([0-9]+ of them from [0-9]+ branch")))
        << got.stderrText;
  }
}

std::vector<SplitCase> table() {
  std::vector<SplitCase> cases;
  const std::vector<std::vector<std::string>> targets = {
      {}, {"--target", "closed"}, {"--target", "maximal"}};
  // Every process and thread count with every target, as text.
  for (int processes = 1; processes <= 4; ++processes) {
    for (int threads = 1; threads <= 2; ++threads) {
      for (const auto& target : targets) cases.push_back({processes, threads, target});
    }
  }
  // Every other form with every target, over the process and thread counts in turn.
  const std::vector<std::vector<std::string>> forms = {
      {"--output-format", "csv"}, {"--output-format", "jsonl"}, {"--count"}};
  int turn = 0;
  for (const auto& form : forms) {
    for (const auto& target : targets) {
      std::vector<std::string> options = target;
      options.insert(options.end(), form.begin(), form.end());
      cases.push_back({2 + turn % 3, 1 + turn % 2, options});
      ++turn;
    }
  }
  // Rules need every itemset: the target all only.
  cases.push_back({3, 2, {"--rules", "--top", "30", "--by", "lift"}});
  cases.push_back({4, 1, {"--rules", "--confidence", "0.9", "--output-format", "csv"}});
  // Verified: the units in order to every process.
  cases.push_back({3, 2, {"--target", "closed", "--verify"}});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, DominatedBranch, testing::ValuesIn(table()),
                         [](const testing::TestParamInfo<SplitCase>& info) {
                           return nameOf(info.param);
                         });

// The units of the branch cut finer, from --times: `split=` on each
// process's line counts those it took.
TEST(DominatedBranch, UnitsOfTheBranchCutFinerGoToSeveralProcesses) {
  TempDir dir;
  writeFile(dir / "data.txt", dominatedFile(6000, 18, 3));
  const std::regex rankLine("rank=([0-9]+) units=([0-9]+) split=([0-9]+) ");
  // Which process asks first is up to the system: on a machine busy with
  // other work one process may, now and then, take every unit alone.
  int bestTakers = 0;
  for (int attempt = 0; attempt < 3 && bestTakers < 2; ++attempt) {
    const auto got = mpi_test::runMpi(
        3, {"data.txt", "--support", "300", "--count", "--output", "count.txt", "--times"},
        dir.path());
    ASSERT_EQ(got.exitCode, 0) << got.stderrText;
    ASSERT_TRUE(std::regex_search(got.stderrText, std::regex("of them from [0-9]+ branch")))
        << got.stderrText;
    int takers = 0, lines = 0;
    for (std::sregex_iterator it(got.stderrText.begin(), got.stderrText.end(), rankLine), end;
         it != end; ++it) {
      ++lines;
      EXPECT_LE(std::stoi((*it)[3]), std::stoi((*it)[2]));
      if (std::stoi((*it)[3]) > 0) ++takers;
    }
    EXPECT_EQ(lines, 3) << got.stderrText;
    bestTakers = std::max(bestTakers, takers);
  }
  EXPECT_GE(bestTakers, 2) << "every unit of the branch cut finer went to one process";
}

}  // namespace
