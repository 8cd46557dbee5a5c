// The figures of the report: median, min, max and spread of the repeated
// times, and the speed-ups and efficiency against the right baselines.
#include "compare/statistics.h"

#include <gtest/gtest.h>

using namespace apriori::mining;
using namespace apriori::compare;

namespace {

// Checks the reduction of timed runs to report figures, first on bare lists of times, then on
// whole sweep results built by hand, so that no mining takes place. The later tests pass
// configurations and seconds through sweepOf, hand the result to summarize and compare the rows by
// position, in configuration order. Speed-ups and efficiency are optional values, empty where
// their baseline did not run.
TEST(TimeStats, MedianMinMaxSpread) {
  struct Case {
    std::vector<double> values;
    double median, min, max, spread;
  };
  // Spread is the range relative to the median: for 4, 1, 3, 2 it is (4 - 1) / 2.5 = 1.2.
  const std::vector<Case> cases = {
      {{2.0}, 2.0, 2.0, 2.0, 0.0},
      {{3.0, 1.0, 2.0}, 2.0, 1.0, 3.0, 1.0},
      {{4.0, 1.0, 3.0, 2.0}, 2.5, 1.0, 4.0, 1.2},  // even count: mean of the middle two
      {{1.0, 1.0, 1.1, 1.0, 1.0}, 1.0, 1.0, 1.1, 0.1},
      {{0.0, 0.0}, 0.0, 0.0, 0.0, 0.0},  // no measurable time: no division by zero
  };
  for (const Case& c : cases) {
    const TimeStats stats = timeStats(c.values);
    EXPECT_DOUBLE_EQ(stats.median, c.median);
    EXPECT_DOUBLE_EQ(stats.min, c.min);
    EXPECT_DOUBLE_EQ(stats.max, c.max);
    // Compared with a tolerance because 1.1 - 1.0 is not exactly 0.1 in binary.
    EXPECT_NEAR(stats.spread, c.spread, 1e-12);
  }
}

// The null last member is the prepare function, not needed as nothing is mined here.
// Configurations point to these objects, so they must outlive every result.
const Design kSerial{"serial", "", false, false, nullptr};
const Design kOther{"other", "", false, false, nullptr};
const Design kNoOne{"no-one", "", false, false, nullptr};

// Runs of the given configurations, each timed `seconds[c][r]` mining and layout / 10.
SweepResult sweepOf(std::vector<Configuration> list, std::vector<std::vector<double>> seconds) {
  SweepResult result;
  result.configurations = std::move(list);
  result.failures.assign(result.configurations.size(), "");
  // Repetitions form the outer loop, so runs interleave the configurations as a sweep does. The
  // first row sets the repetition count, so no other row may be shorter.
  for (std::size_t r = 0; r < seconds.front().size(); ++r) {
    for (std::size_t c = 0; c < seconds.size(); ++c) {
      result.runs.push_back({c, static_cast<int>(r) + 1, seconds[c][r] / 10, seconds[c][r], 7});
    }
  }
  return result;
}

TEST(Summarize, SpeedUpsAndEfficiencyFromTheMedians) {
  const SweepResult result = sweepOf({{&kSerial, 1}, {&kOther, 1}, {&kOther, 2}, {&kOther, 4}},
                                     {{8, 9, 10}, {2, 1, 3}, {1, 1, 1.5}, {0.5, 0.5, 0.5}});
  const std::vector<SummaryRow> rows = summarize(result);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].design, "serial");
  EXPECT_DOUBLE_EQ(*rows[0].speedUpOverSerial, 1.0);
  EXPECT_DOUBLE_EQ(*rows[0].efficiency, 1.0);

  EXPECT_EQ(rows[2].design, "other");
  EXPECT_EQ(rows[2].threads, 2);
  EXPECT_DOUBLE_EQ(rows[2].mining.median, 1.0);
  EXPECT_DOUBLE_EQ(rows[2].mining.max, 1.5);
  EXPECT_DOUBLE_EQ(rows[2].mining.spread, 0.5);
  EXPECT_TRUE(rows[2].spreadTooWide());
  EXPECT_DOUBLE_EQ(rows[2].layoutSeconds, 0.1);
  EXPECT_EQ(rows[2].itemsets, 7u);
  // The medians are 9 for serial and 2, 1 and 0.5 for the other design on 1, 2 and 4 threads,
  // hence 9 / 1 here.
  EXPECT_DOUBLE_EQ(*rows[2].speedUpOverSerial, 9.0);
  EXPECT_DOUBLE_EQ(*rows[2].speedUpOverOneThread, 2.0);
  // Efficiency divides the speed-up over the design's own single thread by the threads: (2 / 1) /
  // 2 = 1.
  EXPECT_DOUBLE_EQ(*rows[2].efficiency, 1.0);

  EXPECT_DOUBLE_EQ(*rows[3].speedUpOverSerial, 18.0);
  EXPECT_DOUBLE_EQ(*rows[3].speedUpOverOneThread, 4.0);
  EXPECT_DOUBLE_EQ(*rows[3].efficiency, 1.0);
  EXPECT_FALSE(rows[3].spreadTooWide());
}

TEST(Summarize, MissingBaselinesLeaveTheirFiguresEmpty) {
  // No serial design, and "other" never ran on one thread.
  const SweepResult result = sweepOf({{&kOther, 2}, {&kOther, 3}}, {{1, 1}, {2, 2}});
  const std::vector<SummaryRow> rows = summarize(result);
  ASSERT_EQ(rows.size(), 2u);
  for (const SummaryRow& row : rows) {
    // Tests that the optional is empty; a stored 0 would fail.
    EXPECT_FALSE(row.speedUpOverSerial);
    EXPECT_FALSE(row.speedUpOverOneThread);
    EXPECT_FALSE(row.efficiency);
  }
}

TEST(Summarize, ConfigurationWithoutRunsHasNoRow) {
  SweepResult result = sweepOf({{&kSerial, 1}, {&kNoOne, 1}}, {{1}, {1}});
  // With one repetition the last run belongs to configuration 1, which is left with none.
  result.runs.pop_back();
  result.failures[1] = "not built yet";
  const std::vector<SummaryRow> rows = summarize(result);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].design, "serial");
}

}  // namespace
