// The eclat search split at its root (mining/designs/eclat.h, RootShare),
// as the processes of apriori-mpi split it, here within one process: the
// ranges handed out in any order, each into a store of its own, joined in
// their order, hold the itemsets of the whole search in its order, for any
// target, size limit and thread count; the threads take ranges at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <mutex>
#include <numeric>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "mining/designs/eclat.h"
#include "tools/generator/transaction_generator.h"

namespace {

// Every itemset delivered, packed (size, support, items), in part order.
class Collected final : public ItemsetReceiver {
 public:
  Collected() { parts_.emplace_back(); }
  Part& first() override { return parts_.front(); }
  std::vector<Part*> split(Part& at, std::size_t n) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    auto where = parts_.begin();
    while (&*where != &at) ++where;
    ++where;
    std::vector<Part*> made;
    for (std::size_t k = 0; k < n; ++k) made.push_back(&*parts_.emplace(where));
    return made;
  }
  void close(Part&) override {}
  std::vector<int> joined() const {
    std::vector<int> all;
    for (const Packed& part : parts_) all.insert(all.end(), part.ints.begin(), part.ints.end());
    return all;
  }
  std::size_t itemsets() const {
    std::size_t n = 0;
    for (const Packed& part : parts_) n += part.count;
    return n;
  }

 private:
  struct Packed final : Part {
    void add(std::span<const int> items, std::int64_t support) override {
      ints.push_back(static_cast<int>(items.size()));
      ints.push_back(static_cast<int>(support));
      ints.insert(ints.end(), items.begin(), items.end());
      ++count;
    }
    std::vector<int> ints;
    std::size_t count = 0;
  };
  std::mutex mutex_;
  std::list<Packed> parts_;
};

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
  ShareInOrder(int width, bool reversed) : width_(width), reversed_(reversed) {}

  bool plan(std::span<const double> costs) override {
    // Ranges of `units_` children each (the last one shorter).
    const int count = static_cast<int>(costs.size());
    for (int begin = 0; begin < count; begin += width_) {
      ranges_.push_back({begin, std::min(count, begin + width_), false});
    }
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
    stores_[static_cast<std::size_t>(unit)] = std::make_unique<Collected>();
    range = ranges_[static_cast<std::size_t>(unit)];
    out = stores_[static_cast<std::size_t>(unit)].get();
    return true;
  }

  std::vector<int> joined(const Collected& root) const {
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
  int width_;
  bool reversed_;
  std::vector<RootRange> ranges_;
  std::vector<int> order_;
  std::size_t given_ = 0;
  std::vector<std::unique_ptr<Collected>> stores_;
  std::mutex mutex_;
  std::set<std::thread::id> threads_;
};

struct ShareCase {
  Target target;
  int maxSize;
  int threads;
  int width;  // children a range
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
  Collected whole;
  data.mine(params, whole);
  ASSERT_GT(whole.itemsets(), 50u);

  params.threads = c.threads;
  ShareInOrder share(c.width, c.reversed);
  EclatOptions options;
  options.share = &share;
  Collected root;
  data.mine(params, root, options);
  EXPECT_GT(share.rangeCount(), 3u);
  EXPECT_TRUE(share.joined(root) == whole.joined()) << "the ranges joined differ from the search";
}

INSTANTIATE_TEST_SUITE_P(Cases, RootSplit,
                         testing::Values(ShareCase{Target::all, 0, 1, 3, true},
                                         ShareCase{Target::all, 3, 3, 1, false},
                                         ShareCase{Target::closed, 0, 2, 2, true},
                                         ShareCase{Target::maximal, 0, 3, 2, false},
                                         ShareCase{Target::maximal, 4, 1, 1, true}));

// Several threads take ranges at the same time: more than one asks.
TEST(RootSplit, ThreadsTakeRangesOfTheirOwn) {
  const EclatData data(denseRows());
  MineParams params;
  params.minSupport = 40;
  params.threads = 4;
  ShareInOrder share(1, false);
  EclatOptions options;
  options.share = &share;
  Collected root;
  data.mine(params, root, options);
  EXPECT_GT(share.threadsSeen(), 1u);
}

}  // namespace
