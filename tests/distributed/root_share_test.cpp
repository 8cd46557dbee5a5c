// How apriori-mpi cuts the root's children into units and orders them
// (work_handout.h), and a huge branch into units of its children
// (unit_plan.h); the split itself is tested with the eclat design
// (tests/mining/designs/eclat/eclat_root_share_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "distributed/unit_plan.h"
#include "distributed/work_handout.h"

using namespace apriori::mining;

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

// A tree of the estimated costs of each node's children: a node not listed
// has none. Nodes are named by their path ("3/0/2"), as EclatUnit's.
using Tree = std::map<std::vector<int>, std::vector<double>>;

std::string name(const std::vector<int>& path) {
  std::string text;
  for (int step : path) {
    if (!text.empty()) text += '/';
    text += std::to_string(step);
  }
  return text;
}

// The nodes of the subtree of `path`, depth first.
void subtree(const Tree& tree, std::vector<int>& path, std::vector<std::string>& out) {
  out.push_back(name(path));
  const auto children = tree.find(path);
  if (children == tree.end()) return;
  for (int j = 0; j < static_cast<int>(children->second.size()); ++j) {
    path.push_back(j);
    subtree(tree, path, out);
    path.pop_back();
  }
}

// The nodes the units cover, in their order: a root range its branches'
// subtrees; a unit below a branch its node (withNode), then its children's
// subtrees. Every node once, in the walk's order, when the plan is right.
std::vector<std::string> covered(const Tree& tree,
                                 const std::vector<apriori::distributed::PlannedUnit>& units) {
  std::vector<std::string> out;
  for (const auto& planned : units) {
    const EclatUnit& u = planned.unit;
    std::vector<int> path = u.path;
    if (path.empty()) {
      for (int k = u.begin; k < u.end; ++k) {
        path = {k};
        subtree(tree, path, out);
      }
      continue;
    }
    if (u.withNode) out.push_back(name(path));
    for (int j = u.begin; j < u.end; ++j) {
      path.push_back(j);
      subtree(tree, path, out);
      path.pop_back();
    }
  }
  return out;
}

std::vector<std::string> walk(const Tree& tree, int branches) {
  std::vector<std::string> out;
  for (int k = 1; k <= branches; ++k) {
    std::vector<int> path{k};
    subtree(tree, path, out);
  }
  return out;
}

// Branch 3 holds most of the work, its first child most of that.
Tree dominated() {
  Tree tree;
  tree[{3}] = {60, 5, 5, 5, 5, 5, 5, 5, 5};
  tree[{3, 0}] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  tree[{3, 4}] = {1, 1};
  tree[{5}] = {1, 1, 1};
  return tree;
}

apriori::distributed::ChildCosts from(const Tree& tree, std::vector<std::vector<int>>& asked) {
  return [&tree, &asked](std::span<const int> path) {
    const std::vector<int> key(path.begin(), path.end());
    asked.push_back(key);
    const auto found = tree.find(key);
    return found == tree.end() ? std::vector<double>{} : found->second;
  };
}

TEST(PlanUnits, AHugeBranchIsCutIntoItsChildrenInTheWalksOrder) {
  const Tree tree = dominated();
  const std::vector<double> costs = {1, 1, 100, 1, 1, 1, 1, 1};
  std::vector<std::vector<int>> asked;
  const auto units = apriori::distributed::planUnits(costs, {}, 16, {16, 16}, from(tree, asked));
  EXPECT_EQ(covered(tree, units), walk(tree, 8));
  int split = 0, twoDown = 0;
  for (const auto& planned : units) {
    if (!planned.split) {
      EXPECT_TRUE(planned.unit.path.empty());
      continue;
    }
    ++split;
    ASSERT_FALSE(planned.unit.path.empty());
    EXPECT_EQ(planned.unit.path.front(), 3) << "only branch 3 is far above a share";
    if (planned.unit.path.size() == 2) ++twoDown;
  }
  EXPECT_GT(split, 4);
  EXPECT_GT(twoDown, 1) << "its first child, still huge, is cut in turn";
  // The node alone first: its first child is cut.
  const auto first =
      std::find_if(units.begin(), units.end(), [](const auto& p) { return p.split; });
  ASSERT_NE(first, units.end());
  EXPECT_EQ(first->unit.path, std::vector<int>{3});
  EXPECT_TRUE(first->unit.withNode);
  EXPECT_EQ(first->unit.begin, first->unit.end);
  // Its units share its cost; every branch is in some unit.
  double total = 0;
  for (const auto& planned : units) total += planned.cost;
  EXPECT_NEAR(total, 107, 1e-9);
  // Larger pieces: fewer units of the branch, still in the walk's order.
  const auto coarser = apriori::distributed::planUnits(costs, {}, 16, {16, 4}, from(tree, asked));
  EXPECT_EQ(covered(tree, coarser), walk(tree, 8));
  const auto splitOf = [](const auto& plan) {
    return std::count_if(plan.begin(), plan.end(), [](const auto& p) { return p.split; });
  };
  EXPECT_LT(splitOf(coarser), splitOf(units));
  EXPECT_GT(splitOf(coarser), 1);
  // Only the large were looked below.
  for (const auto& path : asked) EXPECT_EQ(path.front(), 3) << name(path);
}

TEST(PlanUnits, NothingIsCutWithoutALookBelowOrAHugeBranch) {
  const Tree tree = dominated();
  const std::vector<double> costs = {1, 1, 100, 1, 1, 1, 1, 1};
  std::vector<std::vector<int>> asked;
  for (const int units : {1, 16}) {
    const auto plain = apriori::distributed::planUnits(costs, {}, units, {units, units}, {});
    const auto ranges = apriori::distributed::unitRanges(costs, units);
    ASSERT_EQ(plain.size(), ranges.size());
    for (std::size_t u = 0; u < ranges.size(); ++u) {
      EXPECT_TRUE(plain[u].unit.path.empty());
      EXPECT_EQ(plain[u].unit.begin, ranges[u].begin + 1);
      EXPECT_EQ(plain[u].unit.end, ranges[u].end + 1);
      EXPECT_FALSE(plain[u].split);
    }
  }
  // One unit in all: no branch is far above its share.
  const auto one = apriori::distributed::planUnits(costs, {}, 1, {1, 1}, from(tree, asked));
  EXPECT_EQ(covered(tree, one), walk(tree, 8));
  for (const auto& planned : one) EXPECT_FALSE(planned.split);
  // Cut by shares of their own: grouped in 16 units, but measured in one
  // share, no branch is far above it.
  const auto coarse = apriori::distributed::planUnits(costs, {}, 16, {1, 16}, from(tree, asked));
  EXPECT_EQ(coarse.size(), apriori::distributed::unitRanges(costs, 16).size());
  for (const auto& planned : coarse) EXPECT_FALSE(planned.split);
  // Sizes, where given, decide: branch 6 is the huge one, not branch 3.
  Tree other;
  other[{6}] = {3, 3, 3, 3, 3, 3, 3, 3};
  const std::vector<double> sizes = {1, 1, 1, 1, 1, 200, 1, 1};
  const auto bySize =
      apriori::distributed::planUnits(costs, sizes, 16, {16, 16}, from(other, asked));
  EXPECT_EQ(covered(other, bySize), walk(other, 8));
  for (const auto& planned : bySize) {
    if (planned.split) {
      EXPECT_EQ(planned.unit.path.front(), 6);
    }
  }
  // A branch with nothing to show below stays whole.
  const auto leaves = apriori::distributed::planUnits(costs, {}, 16, {16, 16}, from(Tree{}, asked));
  for (const auto& planned : leaves) EXPECT_FALSE(planned.split);
  EXPECT_EQ(covered(Tree{}, leaves), walk(Tree{}, 8));
}

// The order check above fails a plan that is out of order or loses a node.
TEST(PlanUnits, TheOrderCheckSeesAWrongPlan) {
  const Tree tree = dominated();
  std::vector<std::vector<int>> asked;
  auto units = apriori::distributed::planUnits(std::vector<double>{1, 1, 100, 1, 1, 1, 1, 1}, {},
                                               16, {16, 16}, from(tree, asked));
  ASSERT_EQ(covered(tree, units), walk(tree, 8));
  auto swapped = units;
  const auto at =
      std::find_if(swapped.begin(), swapped.end(), [](const auto& p) { return p.split; });
  ASSERT_NE(at + 1, swapped.end());
  std::iter_swap(at + 1, at + 2);
  EXPECT_NE(covered(tree, swapped), walk(tree, 8));
  auto nodeless = units;
  for (auto& planned : nodeless) planned.unit.withNode = false;
  EXPECT_NE(covered(tree, nodeless), walk(tree, 8));
}

}  // namespace
