#include "mining/designs/vertical.h"

#include <algorithm>

#include "mining/designs/vertical_groups.h"
#include "mining/designs/vertical_pairs.h"

VerticalLayout::VerticalLayout(const TransactionList& data, SetForm form)
    : numTransactions_(data.numTransactions()) {
  const int n = numTransactions_;
  itemCounts_.assign(static_cast<std::size_t>(std::max(0, data.numItems)), 0);
  for (int item : data.items) ++itemCounts_[static_cast<std::size_t>(item)];
  itemSets_.plan(itemCounts_, {}, n, form, true);
  std::vector<std::uint32_t> filled(itemCounts_.size(), 0);
  for (int t = 0; t < n; ++t) {
    for (int item : data.transaction(t)) {
      const auto i = static_cast<std::size_t>(item);
      if (std::uint64_t* bits = itemSets_.bitsetOut(i))
        bits[t >> 6] |= std::uint64_t{1} << (t & 63);
      else
        itemSets_.tidsOut(i)[filled[i]++] = static_cast<std::uint32_t>(t);
    }
  }
}

std::size_t VerticalLayout::bytes() const {
  return itemCounts_.capacity() * sizeof(std::uint32_t) + itemSets_.bytes();
}

namespace {

class VerticalCounting : public LevelCounting {
 public:
  VerticalCounting(const VerticalLayout& layout, const VerticalOptions& options,
                   VerticalTrace* trace)
      : layout_(layout), options_(options), trace_(trace) {}

  std::size_t numItems() const override { return layout_.itemCounts().size(); }
  void countItems(std::span<std::int64_t> counts, const LevelRun&) override {
    std::copy(layout_.itemCounts().begin(), layout_.itemCounts().end(), counts.begin());
  }
  bool ownsPairs() const override { return true; }
  bool countPairs(const FrequentLevel& items, const LevelRun& run, FrequentLevel& pairs) override {
    PairCounting taken = PairCounting::automatic;
    const bool done = vertical_detail::countPairs(options_, layout_, items, run, pairs, &taken);
    if (trace_ != nullptr) trace_->pairs = taken;
    return done;
  }
  void countCandidates(const FrequentLevel& level, const LevelCandidates& candidates,
                       std::span<std::int64_t> counts, const LevelRun& run) override {
    // An intersection costs about words / 8 ns as bitsets (or a walk of a tid
    // list up to N / 32 long): runs of several microseconds, so that small
    // levels stay on one thread rather than pay for waking others.
    const std::size_t words = (static_cast<std::size_t>(layout_.numTransactions()) + 63) / 64;
    const std::size_t minRun = std::clamp<std::size_t>(65536 / (words + 16), 16, 4096);
    vertical_detail::GroupTrace made;
    vertical_detail::countCandidates(layout_, level, candidates, options_.sets, run, minRun, counts,
                                     &made);
    if (trace_ != nullptr) {
      trace_->bitsetSets.push_back(made.bitsets);
      trace_->tidListSets.push_back(made.tidLists);
    }
  }

 private:
  const VerticalLayout& layout_;
  VerticalOptions options_;
  VerticalTrace* trace_;
};

class VerticalMiner : public Miner {
 public:
  explicit VerticalMiner(const TransactionList& data) : layout_(data, SetForm::automatic) {}
  std::size_t bytes() const override { return layout_.bytes(); }
  void mine(const MineParams& params, ItemsetReceiver& out) override {
    mineVertical(layout_, params, out);
  }

 private:
  VerticalLayout layout_;
};

}  // namespace

void mineVertical(const VerticalLayout& layout, const MineParams& params, ItemsetReceiver& out,
                  const VerticalOptions& options, VerticalTrace* trace) {
  VerticalCounting counting(layout, options, trace);
  mineLevelWise(counting, params, out);
}

std::unique_ptr<Miner> prepareVertical(const TransactionList& data, int) {
  return std::make_unique<VerticalMiner>(data);
}
