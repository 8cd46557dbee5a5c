// How the vertical design chooses between counting from the rows and
// intersecting sets: once for level 2 from the frequent items' counts
// (vertical_pairs.h), and for each run of a later level when both ways are
// open (vertical_rows.h).
#include <algorithm>
#include <limits>
#include <vector>

#include "mining/designs/vertical_pairs.h"
#include "mining/designs/vertical_rows.h"

namespace apriori::mining::vertical_detail {

namespace {

// Rough costs in nanoseconds, measured on this class of CPU.
constexpr double kScanItem = 3.0;       // one frequent item put in its row (two passes)
constexpr double kPairIncrement = 1.5;  // one count of a pair inside a transaction
constexpr double kWord = 0.1;           // one word of AND + popcount
constexpr double kProbe = 1.5;          // one tid tested in a bitset
constexpr double kMerge = 1.5;          // one tid passed in a merge
constexpr double kRowVisit = 10.0;      // one transaction's row reached, far from the last
constexpr double kRowStep = 1.5;        // one item walked in it

}  // namespace

PairCosts estimatePairCosts(const VerticalLayout& layout, std::span<const int> frequent) {
  const double n = std::max(1, layout.numTransactions());
  const double words = (n + 63) / 64;
  double sum = 0, sumSquares = 0, bitsets = 0, tidItems = 0, tids = 0;
  for (int item : frequent) {
    const double c = layout.itemCounts()[static_cast<std::size_t>(item)];
    sum += c;
    sumSquares += c * c;
    if (layout.itemSets().isBitset(static_cast<std::size_t>(item))) {
      ++bitsets;
    } else {
      ++tidItems;
      tids += c;
    }
  }
  PairCosts costs;
  costs.rows = sum * kScanItem + (sum * sum - sumSquares) / (2 * n) * kPairIncrement;
  costs.intersection = bitsets * (bitsets - 1) / 2 * words * kWord + bitsets * tids * kProbe +
                       std::max(0.0, tidItems - 1) * tids * kMerge;
  return costs;
}

VerticalMethod chooseMethod(const VerticalLayout& layout, std::span<const int> frequent) {
  if (rowPositions(layout, frequent) >= std::numeric_limits<std::uint32_t>::max())
    return VerticalMethod::intersection;
  const PairCosts costs = estimatePairCosts(layout, frequent);
  return costs.rows < costs.intersection ? VerticalMethod::rows : VerticalMethod::intersection;
}

namespace {

// Takes each run the cheaper way. From the rows, a run reaches every
// transaction of its prefix P and of each parent and walks it from there to
// the row's end; by intersection it builds each member's set once from
// set(P) and the member's item (a walk of the shorter, about) and walks a
// partner's set once per candidate. |set(P)| is known for a one-item
// prefix; a longer one holds at least its largest member's transactions.
class ChoosingWorker : public RunCounter {
 public:
  ChoosingWorker(const VerticalLayout& layout, double rowLength, std::unique_ptr<RunCounter> rows,
                 std::unique_ptr<RunCounter> sets)
      : layout_(layout), rowLength_(rowLength), rows_(std::move(rows)), sets_(std::move(sets)) {}

  void count(const FrequentLevel& level, const LevelCandidates& candidates, Run run,
             std::span<std::int64_t> counts) override {
    const auto k = static_cast<std::size_t>(level.size);
    const int* items = level.items.data();
    auto itemCount = [&](int item) {
      return static_cast<double>(layout_.itemCounts()[static_cast<std::size_t>(item)]);
    };
    double prefix = 0;
    for (std::size_t p = run.begin; p < run.end; ++p)
      prefix = std::max(prefix, static_cast<double>(level.supports[candidates.parents[p]]));
    if (k == 2) prefix = itemCount(items[candidates.parents[run.begin] * k]);
    // Each member counted once: marked by its offset from the first parent.
    const std::size_t first = candidates.parents[run.begin];
    double parentRows = 0, members = 0, partnerRows = 0;
    auto member = [&](std::size_t i) {
      if (seen_.size() <= i - first) seen_.resize(i - first + 1, 0);
      if (seen_[i - first] != 0) return;
      seen_[i - first] = 1;
      members += std::min(itemCount(items[i * k + k - 1]), 4 * prefix);
    };
    for (std::size_t p = run.begin; p < run.end; ++p) {
      const std::size_t a = candidates.parents[p];
      parentRows += static_cast<double>(level.supports[a]);
      member(a);
      for (std::size_t c = candidates.parentBegin[p]; c < candidates.parentBegin[p + 1]; ++c) {
        partnerRows += static_cast<double>(level.supports[candidates.partner[c]]);
        member(candidates.partner[c]);
      }
    }
    std::fill(seen_.begin(), seen_.end(), 0);
    const double byRows = (prefix + parentRows) * (kRowVisit + rowLength_ / 2 * kRowStep);
    const double bySets = (prefix + members + partnerRows) * kMerge;
    if (byRows <= bySets) {
      rows_->count(level, candidates, run, counts);
      return;
    }
    const GroupTrace before = sets_->trace;
    sets_->count(level, candidates, run, counts);
    trace.bitsets += sets_->trace.bitsets - before.bitsets;
    trace.tidLists += sets_->trace.tidLists - before.tidLists;
  }

 private:
  const VerticalLayout& layout_;
  double rowLength_;  // frequent items a transaction holds, on average
  std::unique_ptr<RunCounter> rows_;
  std::unique_ptr<RunCounter> sets_;
  std::vector<std::uint8_t> seen_;
};

}  // namespace

std::unique_ptr<RunCounter> choosingCounter(const VerticalLayout& layout, const FrequentRows& rows,
                                            SetForm form) {
  const double n = std::max(1, layout.numTransactions());
  const double positions =
      std::visit([](const auto& ranked) { return static_cast<double>(ranked.ranks.size()); }, rows);
  return std::make_unique<ChoosingWorker>(layout, positions / n - 1, rowCounter(layout, rows, form),
                                          groupCounter(layout, form));
}

}  // namespace apriori::mining::vertical_detail
