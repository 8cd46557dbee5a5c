// How apriori-mpi cuts the root's children into units and orders them
// (work_handout.h); the split itself is tested with the eclat design
// (tests/mining/eclat_root_share_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "distributed/work_handout.h"

namespace {

// The units: consecutive, covering every child once, none wider than its share.
TEST(UnitRanges, CoverTheChildrenInOrder) {
  const std::vector<double> costs = {100, 1, 1, 1, 1, 1, 1, 1, 50, 50, 1, 1};
  for (int units : {1, 3, 5, 12, 40}) {
    const std::vector<apriori::distributed::BranchRange> ranges =
        apriori::distributed::unitRanges(costs, units);
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.front().begin, 0);
    EXPECT_EQ(ranges.back().end, static_cast<int>(costs.size()));
    const int widest =
        (static_cast<int>(costs.size()) + std::min(units, 12) - 1) / std::min(units, 12);
    for (std::size_t k = 0; k < ranges.size(); ++k) {
      EXPECT_LT(ranges[k].begin, ranges[k].end);
      EXPECT_LE(ranges[k].end - ranges[k].begin, widest) << units;
      if (k > 0) {
        EXPECT_EQ(ranges[k].begin, ranges[k - 1].end);
      }
    }
    EXPECT_LE(ranges.size(), 2u * static_cast<std::size_t>(units));
  }
  // The largest estimate first (102, 100, 7), ties in order.
  const std::vector<apriori::distributed::BranchRange> three = {{0, 1}, {1, 8}, {8, 12}};
  EXPECT_EQ(apriori::distributed::largestFirst(costs, three), (std::vector<int>{2, 0, 1}));
  const std::vector<double> even = {1, 1, 1};
  const std::vector<apriori::distributed::BranchRange> each = {{0, 1}, {1, 2}, {2, 3}};
  EXPECT_EQ(apriori::distributed::largestFirst(even, each), (std::vector<int>{0, 1, 2}));
}

}  // namespace
