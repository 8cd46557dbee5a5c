// apriori-mine's warning of an output sure to explode, end to end: none for a
// run that --target or --max-size keeps small, one for the same data when the
// run as asked does explode, for itemsets and for rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/apriori_mine_fixture.h"

namespace apriori_mine_test {
namespace {

struct EstimateCase {
  const char* name;
  std::vector<std::string> args;  // after "stairs.txt --support 1"
  const char* stdoutStarts;       // what the run writes first (it always ends)
  const char* warning;            // part of the warning on standard error, "" for none
};

void PrintTo(const EstimateCase& c, std::ostream* os) { *os << c.name; }

class Estimate : public AprioriMine, public testing::WithParamInterface<EstimateCase> {
 protected:
  void SetUp() override {
    AprioriMine::SetUp();
    // Line t holds the items 0 to t: at support 1 every subset of the 2000
    // items is frequent, yet one maximal and 2000 closed itemsets.
    std::string text;
    for (int t = 0; t < 2000; ++t) {
      for (int item = 0; item <= t; ++item) text += std::to_string(item) + (item < t ? " " : "\n");
    }
    writeFile(dir / "stairs.txt", text);
  }
};

// Each used to warn "at least 2^2000 ... cannot end in any useful time" and
// then end in a fraction of a second.
TEST_P(Estimate, WarnsOnlyWhenTheRunAsAskedExplodes) {
  const EstimateCase& c = GetParam();
  std::vector<std::string> args{"stairs.txt", "--support", "1"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const RunResult result = run(args);
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(result.stdoutText.rfind(c.stdoutStarts, 0), 0u) << result.stdoutText.substr(0, 200);
  if (std::string(c.warning).empty()) {
    EXPECT_EQ(result.stderrText, "");
  } else {
    EXPECT_TRUE(oneOwnLine(result.stderrText));
    EXPECT_NE(result.stderrText.find(c.warning), std::string::npos) << result.stderrText;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Staircase, Estimate,
    testing::Values(
        EstimateCase{"Maximal", {"--target", "maximal", "--count"}, "size 2000: 1\n", ""},
        EstimateCase{"Closed", {"--target", "closed", "--count"}, "size 1: 1\nsize 2: 1\n", ""},
        EstimateCase{"AtMostTwoItems",
                     {"--max-size", "2", "--count"},
                     "size 1: 2000\nsize 2: 1999000\ntotal: 2001000\n",
                     ""},
        // Closed of one item by a level-wise design: it counts every itemset
        // of up to 2 items to judge them, 2,001,000: large, not exploding.
        EstimateCase{"ClosedOfOneItemByALevelWiseDesign",
                     {"--target", "closed", "--max-size", "1", "--design", "vertical", "--count"},
                     "size 1: 1\n",
                     ""}),
    [](const testing::TestParamInfo<EstimateCase>& info) { return std::string(info.param.name); });

// The same staircase as asked to explode: the warning comes at once, and
// Ctrl-C (here a limit on the run's time) ends it.
TEST_F(AprioriMine, AnExplodingRunIsWarnedOfWithTheSizeItReallyHas) {
  std::string text;
  for (int t = 0; t < 60; ++t) {
    for (int item = 0; item <= t; ++item) text += std::to_string(item) + (item < t ? " " : "\n");
  }
  writeFile(dir / "stairs.txt", text);
  struct Exploding {
    const char* args;
    const char* says;
  };
  for (const Exploding& e :
       {Exploding{"--max-size 12 --count",
                  "the result holds at least 2^40 (about 10^12) itemsets of at most 12 items"},
        Exploding{"--target closed --design per-level --count",
                  "design per-level counts at least 2^60 (about 10^18) frequent itemsets to "
                  "find the closed ones"},
        Exploding{"--rules", "the rules number at least 2^93 (about 10^28)"}}) {
    SCOPED_TRACE(e.args);
    const RunResult result = shell("timeout -s INT 1 \"$MINE\" stairs.txt --support 1 " +
                                   std::string(e.args) + " -o out.txt");
    EXPECT_NE(result.stderrText.find("apriori-mine: warning: at support 1 " + std::string(e.says)),
              std::string::npos)
        << result.stderrText;
  }
}

}  // namespace
}  // namespace apriori_mine_test
