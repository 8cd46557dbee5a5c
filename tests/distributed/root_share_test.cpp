// The eclat search split at its root (mining/designs/eclat.h, RootShare),
// as the processes of apriori-mpi split it, here within one process: the
// ranges handed out in any order, each into a store of its own, joined in
// their order, hold the itemsets of the whole search in its order, for any
// target, size limit and thread count; the threads take ranges at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <numeric>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "distributed/packed_itemsets.h"
#include "distributed/work_handout.h"
#include "mining/designs/eclat.h"
#include "tools/generator/transaction_generator.h"

namespace {

using apriori::distributed::PackedItemsets;

TransactionList denseRows() {
  std::ostringstream out;
  generateDenseSpread(300, 22, 0.85, 0.3, 4, out);
  std::istringstream in(out.str());
  std::vector<std::vector<int>> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream items(line);
    rows.emplace_back();
    for (int item; items >> item;) rows.back().push_back(item);
    // An item in every row: the root's own itemsets, delivered once, first.
    rows.back().push_back(30);
  }
  return TransactionList::fromRows(rows);
}

// Hands the ranges out in `order` (reversed, or every other one first).
class ShareInOrder final : public RootShare {
 public:
  ShareInOrder(int units, bool reversed) : units_(units), reversed_(reversed) {}

  bool plan(std::span<const double> costs) override {
    ranges_ = apriori::distributed::unitRanges(costs, units_);
    order_.resize(ranges_.size());
    std::iota(order_.begin(), order_.end(), 0);
    if (reversed_) {
      std::reverse(order_.begin(), order_.end());
    } else {
      std::stable_partition(order_.begin(), order_.end(), [](int u) { return u % 2 == 1; });
    }
    stores_.resize(ranges_.size());
    return true;
  }
  bool next(RootRange& range, ItemsetReceiver*& out) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    threads_.insert(std::this_thread::get_id());
    if (given_ == order_.size()) return false;
    const int unit = order_[given_++];
    stores_[static_cast<std::size_t>(unit)] = std::make_unique<PackedItemsets>();
    range = ranges_[static_cast<std::size_t>(unit)];
    out = stores_[static_cast<std::size_t>(unit)].get();
    return true;
  }

  std::vector<int> joined(const PackedItemsets& root) const {
    std::vector<int> all = root.joined();
    for (const auto& store : stores_) {
      if (!store) continue;
      const std::vector<int> part = store->joined();
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }
  std::size_t rangeCount() const { return ranges_.size(); }
  std::size_t threadsSeen() const { return threads_.size(); }

 private:
  int units_;
  bool reversed_;
  std::vector<RootRange> ranges_;
  std::vector<int> order_;
  std::size_t given_ = 0;
  std::vector<std::unique_ptr<PackedItemsets>> stores_;
  std::mutex mutex_;
  std::set<std::thread::id> threads_;
};

struct ShareCase {
  Target target;
  int maxSize;
  int threads;
  int units;
  bool reversed;
};

class RootSplit : public testing::TestWithParam<ShareCase> {};

TEST_P(RootSplit, JoinedInOrderIsTheWholeSearch) {
  const ShareCase& c = GetParam();
  const EclatData data(denseRows());
  MineParams params;
  params.minSupport = 60;
  params.target = c.target;
  params.maxSize = c.maxSize;
  PackedItemsets whole;
  data.mine(params, whole);
  ASSERT_GT(whole.itemsets(), 50u);

  params.threads = c.threads;
  ShareInOrder share(c.units, c.reversed);
  EclatOptions options;
  options.share = &share;
  PackedItemsets root;
  data.mine(params, root, options);
  EXPECT_GT(share.rangeCount(), 3u);
  EXPECT_TRUE(share.joined(root) == whole.joined()) << "the ranges joined differ from the search";
}

INSTANTIATE_TEST_SUITE_P(Cases, RootSplit,
                         testing::Values(ShareCase{Target::all, 0, 1, 8, true},
                                         ShareCase{Target::all, 3, 3, 40, false},
                                         ShareCase{Target::closed, 0, 2, 12, true},
                                         ShareCase{Target::maximal, 0, 3, 12, false},
                                         ShareCase{Target::maximal, 4, 1, 100, true}));

// Several threads take ranges at the same time: more than one asks.
TEST(RootSplit, ThreadsTakeRangesOfTheirOwn) {
  const EclatData data(denseRows());
  MineParams params;
  params.minSupport = 40;
  params.threads = 4;
  ShareInOrder share(64, false);
  EclatOptions options;
  options.share = &share;
  PackedItemsets root;
  data.mine(params, root, options);
  EXPECT_GT(share.threadsSeen(), 1u);
}

// The units: consecutive, covering every child once, none wider than its share.
TEST(UnitRanges, CoverTheChildrenInOrder) {
  const std::vector<double> costs = {100, 1, 1, 1, 1, 1, 1, 1, 50, 50, 1, 1};
  for (int units : {1, 3, 5, 12, 40}) {
    const std::vector<RootRange> ranges = apriori::distributed::unitRanges(costs, units);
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
  const std::vector<RootRange> three = {{0, 1, false}, {1, 8, false}, {8, 12, false}};
  EXPECT_EQ(apriori::distributed::largestFirst(costs, three), (std::vector<int>{2, 0, 1}));
  const std::vector<double> even = {1, 1, 1};
  const std::vector<RootRange> each = {{0, 1, false}, {1, 2, false}, {2, 3, false}};
  EXPECT_EQ(apriori::distributed::largestFirst(even, each), (std::vector<int>{0, 1, 2}));
}

}  // namespace
