/*
 * Feeds the shared level-wise loop with counts taken from a vertical layout. Level 1 copies the
 * layout's stored item counts, level 2 settles on rows or set intersection, and later levels go to
 * one counter per thread, kept from level to level. Pairs must be counted before the first counter
 * is made, because the kind of counter depends on whether rows were built at level 2. What the
 * counters build is added to the caller's trace a level late: when the next level starts, or at
 * destruction for the last one.
 */
#include "mining/designs/vertical.h"

#include <algorithm>
#include <string>

#include "mining/designs/vertical_groups.h"
#include "mining/designs/vertical_pairs.h"
#include "mining/designs/vertical_rows.h"

namespace apriori::mining {

namespace {

using vertical_detail::FrequentRows;
using vertical_detail::RunCounter;

class VerticalCounting : public LevelCounting {
 public:
  VerticalCounting(const VerticalLayout& layout, const VerticalOptions& options,
                   VerticalTrace* trace)
      : layout_(layout), options_(options), trace_(trace) {}
  ~VerticalCounting() override { flushTrace(); }

  std::size_t numItems() const override { return layout_.itemCounts().size(); }
  // The span must have room for numItems() counts.
  void countItems(std::span<std::int64_t> counts, const LevelRun&) override {
    std::copy(layout_.itemCounts().begin(), layout_.itemCounts().end(), counts.begin());
  }

  bool ownsPairs() const override { return true; }
  bool countPairs(const FrequentLevel& items, const LevelRun& run, FrequentLevel& pairs) override {
    VerticalMethod method = options_.method;
    if (method == VerticalMethod::automatic)
      method = vertical_detail::chooseMethod(layout_, items.items);
    // With fewer than two frequent items there is no pair to count, so no rows are built and rows_
    // stays null.
    if (method == VerticalMethod::rows && items.count() >= 2) {
      rows_ = vertical_detail::frequentRows(layout_, items.items,
                                            vertical_detail::pairsWalkTails(items.count(), run));
    }
    // Recorded after the choice, so the trace holds rows or intersection even when the options
    // said automatic.
    if (trace_ != nullptr) trace_->method = method;
    return vertical_detail::countPairs(rows_.get(), layout_, items, run, options_.bandPairs, pairs);
  }

  void countCandidates(const FrequentLevel& level, const LevelCandidates& candidates,
                       std::span<std::int64_t> counts, const LevelRun& run) override {
    // Ensures at least run.threads() workers exist, which first() below relies on; there may be
    // more from an earlier call.
    startChunks(level, run.threads());
    vertical_detail::countRuns(std::span(workers_).first(static_cast<std::size_t>(run.threads())),
                               level, candidates, run, minRun(), counts);
  }

  bool countsByChunk() const override { return true; }
  // The workers and their buffers last from level to level.
  void startChunks(const FrequentLevel&, int workers) override {
    // Must come before the new zero entries: the workers still hold the previous level's numbers,
    // which belong to the entry that is last now.
    flushTrace();
    if (trace_ != nullptr) {
      trace_->bitsetSets.push_back(0);
      trace_->tidListSets.push_back(0);
    }
    // Rows asked for: rows alone; chosen: each run the cheaper way.
    while (workers_.size() < static_cast<std::size_t>(workers)) {
      if (rows_ == nullptr)
        workers_.push_back(vertical_detail::groupCounter(layout_, options_.sets));
      else if (options_.method == VerticalMethod::rows)
        workers_.push_back(vertical_detail::rowCounter(layout_, *rows_, options_.sets));
      else
        workers_.push_back(vertical_detail::choosingCounter(layout_, *rows_, options_.sets));
    }
  }
  void countChunk(const FrequentLevel& level, const LevelCandidates& chunk,
                  std::span<std::int64_t> counts, int worker) override {
    // One thread: runs as long as the prefix groups.
    RunCounter& counter = *workers_[static_cast<std::size_t>(worker)];
    // The target is the chunk's whole candidate count, which a run reaches only by holding them
    // all, so a change of prefix is what cuts.
    for (const vertical_detail::Run& run : vertical_detail::planRuns(level, chunk, chunk.count()))
      counter.count(level, chunk, run, counts);
  }

 private:
  // An intersection costs about words / 8 ns as bitsets (or a walk of a tid
  // list up to N / 32 long): runs of several microseconds, so that small
  // levels stay on one thread rather than pay for waking others.
  std::size_t minRun() const {
    const std::size_t words = (static_cast<std::size_t>(layout_.numTransactions()) + 63) / 64;
    // For 100,000 transactions words is 1563 and the result 65536 / 1579 = 41 candidates; for
    // 1,000,000 the quotient is 4 and the floor of 16 applies.
    return std::clamp<std::size_t>(65536 / (words + 16), 16, 4096);
  }

  // Adds what the workers built for the last level to the trace.
  void flushTrace() {
    for (const auto& worker : workers_) {
      if (trace_ != nullptr && !trace_->bitsetSets.empty()) {
        trace_->bitsetSets.back() += worker->trace.bitsets;
        trace_->tidListSets.back() += worker->trace.tidLists;
      }
      // Reset so that the next flush does not add the same sets again.
      worker->trace = {};
    }
  }

  const VerticalLayout& layout_;
  VerticalOptions options_;
  VerticalTrace* trace_;
  // Declared before workers_ and so destroyed after them, since counters are made from a reference
  // to these rows.
  std::unique_ptr<FrequentRows> rows_;  // when counting from the rows
  std::vector<std::unique_ptr<RunCounter>> workers_;
};

// Builds the layout once and can mine it repeatedly with different parameters.
class VerticalMiner : public Miner {
 public:
  explicit VerticalMiner(const data::TransactionList& data) : layout_(data, SetForm::automatic) {}
  std::size_t bytes() const override { return layout_.bytes(); }
  void mine(const MineParams& params, ItemsetReceiver& out) override {
    // Cleared first, so that choices() speaks of the latest run alone.
    trace_ = {};
    mineVertical(layout_, params, out, {}, &trace_);
  }
  // Empty while the trace names no method, as when mining ended before level 2.
  std::string choices() const override {
    switch (trace_.method) {
      case VerticalMethod::rows:
        return "levels 2 on counted from the rows of frequent items";
      case VerticalMethod::intersection:
        return "levels 2 on counted by intersecting item sets";
      case VerticalMethod::automatic:
        break;
    }
    return {};
  }

 private:
  VerticalLayout layout_;
  VerticalTrace trace_;
};

}  // namespace

void mineVertical(const VerticalLayout& layout, const MineParams& params, ItemsetReceiver& out,
                  const VerticalOptions& options, VerticalTrace* trace) {
  // Its destructor adds the last level's sets, so `trace` is complete only once this function
  // returns.
  VerticalCounting counting(layout, options, trace);
  mineLevelWise(counting, params, out);
}

std::unique_ptr<Miner> prepareVertical(const data::TransactionList& data, int) {
  return std::make_unique<VerticalMiner>(data);
}

}  // namespace apriori::mining
