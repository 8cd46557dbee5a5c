// The eclat search recorded in units below the root's branches (EclatUnit),
// cut from what EclatBranches shows before the search, as apriori-mpi cuts
// a huge branch: handed out in any order, each recorded apart, sized and
// written at the offset their order gives, they hold the bytes the whole
// search writes, for any target, size limit and thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "tests/mining/designs/eclat/eclat_share_support.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::results;

namespace {

using eclat_share::Control;
using eclat_share::denseRows;
using eclat_share::MemoryRegions;
using eclat_share::wholeText;

// Units below the root's branches (EclatUnit), cut from what EclatBranches
// shows: every node down to `depth` levels below the root has its children
// in units of `width`, every other child cut again, the node's own itemsets
// in the first unit or alone.
void cutBelow(const EclatBranches& branches, std::vector<int>& path, int depth, int width,
              std::vector<EclatUnit>& units) {
  const auto children = static_cast<int>(branches.childCosts(path).size());
  bool node = true;
  for (int j = 0; j < children;) {
    if (static_cast<int>(path.size()) < depth && j % 2 == 1) {
      if (node) units.push_back({path, 0, 0, true});  // the node alone
      node = false;
      path.push_back(j);
      cutBelow(branches, path, depth, width, units);
      path.pop_back();
      ++j;
      continue;
    }
    const int end = std::min(children, j + width);
    units.push_back({path, j, end, node});
    node = false;
    j = end;
  }
  if (node) units.push_back({path, 0, 0, true});  // a node with no children
}

struct BelowCase {
  Target target;
  int maxSize;
  int threads;
  int depth;  // levels below the root cut into units
  int width;  // children a unit
};

class RecordBelow : public testing::TestWithParam<BelowCase> {};

TEST_P(RecordBelow, UnitsBelowBranchesWrittenAtTheirOffsetsAreTheWholeSearch) {
  const BelowCase& c = GetParam();
  const TransactionList rows = denseRows();
  const EclatData data(rows);
  const ItemLabels labels = ItemLabels::identity(rows.numItems);
  MineParams params;
  params.minSupport = 60;
  params.target = c.target;
  params.maxSize = c.maxSize;
  params.threads = c.threads;
  const std::string expected = wholeText(data, params, labels);
  ASSERT_GT(expected.size(), 1000u);

  // Branch 0 and the rarest branches whole; every later one cut below.
  std::vector<EclatUnit> units;
  const auto plan = [&](const EclatBranches& branches) {
    const auto count = static_cast<int>(branches.childCosts({}).size());
    ASSERT_GT(count, 4);
    units.push_back({{}, 0, 3, false});
    for (int k = 3; k <= count; ++k) {
      std::vector<int> path{k};
      cutBelow(branches, path, c.depth, c.width, units);
    }
  };
  // Handed out from the last one back, as the largest first would not be.
  std::mutex mutex;
  std::size_t given = 0;
  std::vector<std::size_t> taken;
  const auto next = [&](EclatUnit& unit) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (given == units.size()) return false;
    taken.push_back(units.size() - 1 - given++);
    unit = units[taken.back()];
    return true;
  };
  const ItemTexts texts(labels, OutputFormat::text);
  const LineSizes sizes(texts, OutputFormat::text, 300);
  Control control;
  const std::vector<EclatRecording> recorded = data.recordEach(params, sizes, plan, next, control);
  ASSERT_EQ(recorded.size(), units.size());
  const auto below = std::count_if(units.begin(), units.end(),
                                   [&](const EclatUnit& u) { return u.path.size() >= 2; });
  if (c.depth >= 2 && c.target == Target::all) {
    EXPECT_GT(below, 3) << "no unit two levels down";
  }

  std::vector<std::uint64_t> bytes(units.size());
  for (std::size_t k = 0; k < recorded.size(); ++k) bytes[taken[k]] = recorded[k].bytes();
  std::vector<std::uint64_t> offset(units.size() + 1, 0);
  for (std::size_t u = 0; u < units.size(); ++u) offset[u + 1] = offset[u] + bytes[u];
  ASSERT_EQ(offset.back(), expected.size());
  MemoryRegions regions(texts, expected.size());
  for (std::size_t k = 0; k < recorded.size(); ++k) {
    data.write(recorded[k], offset[taken[k]], regions, control, c.threads);
  }
  EXPECT_EQ(regions.wrongSizes, 0);
  EXPECT_TRUE(regions.text() == expected) << "the units written differ from the whole search";

  // Without one unit that has output, the same check sees the difference.
  const auto missing = static_cast<std::size_t>(
      std::find_if(bytes.begin() + 1, bytes.end(), [](std::uint64_t b) { return b > 0; }) -
      bytes.begin());
  ASSERT_LT(missing, units.size());
  MemoryRegions gap(texts, expected.size());
  for (std::size_t k = 0; k < recorded.size(); ++k) {
    if (taken[k] != missing) data.write(recorded[k], offset[taken[k]], gap, control, 1);
  }
  EXPECT_FALSE(gap.text() == expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordBelow,
                         testing::Values(BelowCase{Target::all, 0, 1, 1, 2},
                                         BelowCase{Target::all, 0, 2, 3, 1},
                                         BelowCase{Target::all, 3, 1, 2, 3},
                                         BelowCase{Target::closed, 0, 2, 2, 2},
                                         BelowCase{Target::maximal, 0, 1, 3, 1},
                                         BelowCase{Target::maximal, 5, 2, 2, 1}));

std::vector<double> children(const EclatBranches& branches, const std::vector<int>& path) {
  return branches.childCosts(path);
}

// What EclatBranches shows: a node's children as the search takes them,
// none past maxSize or below a node that does not exist.
TEST(EclatBranches, ChildrenOfTheRootAndBelow) {
  const TransactionList rows = denseRows();
  const EclatData data(rows);
  MineParams params;
  params.minSupport = 60;
  const auto plan = [&](const EclatBranches& branches) {
    const std::vector<double> root = children(branches, {});
    // Branch 0, the root's own itemsets, is not a child.
    EXPECT_EQ(static_cast<int>(root.size()), data.branches(params) - 1);
    // The most frequent item's branch has nothing after it to combine with.
    EXPECT_TRUE(children(branches, {static_cast<int>(root.size())}).empty());
    // Neither branch 0 nor one past the last has children.
    EXPECT_TRUE(children(branches, {static_cast<int>(root.size()) + 1}).empty());
    EXPECT_TRUE(children(branches, {0}).empty());
    for (double cost : root) EXPECT_GT(cost, 0);
    // Some branch has children with children of their own, two levels down.
    int deep = 0;
    for (int k = 1; k <= static_cast<int>(root.size()); ++k) {
      const auto below = static_cast<int>(children(branches, {k}).size());
      for (int j = 0; j < below; ++j) deep += children(branches, {k, j}).empty() ? 0 : 1;
      EXPECT_TRUE(children(branches, {k, below}).empty());
    }
    EXPECT_GT(deep, 3);
  };
  Control control;
  const ItemLabels labels = ItemLabels::identity(rows.numItems);
  const ItemTexts texts(labels, OutputFormat::text);
  const LineSizes sizes(texts, OutputFormat::text, 300);
  const auto none = [](EclatUnit&) { return false; };
  EXPECT_TRUE(data.recordEach(params, sizes, plan, none, control).empty());
  params.maxSize = 1;
  const auto capped = [&](const EclatBranches& branches) {
    EXPECT_FALSE(children(branches, {}).empty());
    EXPECT_TRUE(children(branches, {1}).empty());
  };
  data.recordEach(params, sizes, capped, none, control);
}

}  // namespace
