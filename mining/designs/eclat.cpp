/*
 * Mines frequent itemsets depth first from a layout of the data by item rank. The constructor
 * builds that layout once, and each mine call only reads it: it narrows the ranks to the frequent
 * ones, sets aside the items present in every row, picks a form for the root's sets, and hands the
 * root to runSearch with one workspace per thread. Counters gathered in the workspaces are then
 * summed into the optional trace, from which the miner at the end composes its description of the
 * run.
 */
#include "mining/designs/eclat.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <utility>

#include "mining/designs/eclat_layout.h"
#include "mining/designs/eclat_root.h"
#include "mining/designs/eclat_tasks.h"

EclatData::EclatData(const TransactionList& data, int threads, std::size_t parallelCells)
    : numTransactions_(data.numTransactions()) {
  EclatLayout layout = buildEclatLayout(data, threads, parallelCells);
  itemOfRank_ = std::move(layout.itemOfRank);
  rowStart_ = std::move(layout.rowStart);
  rowRanks_ = std::move(layout.rowRanks);
  tidStart_ = std::move(layout.tidStart);
  tids_ = std::move(layout.tids);
}

std::size_t EclatData::bytes() const {
  // Counts capacity rather than size, so memory reserved but not filled is included.
  return itemOfRank_.capacity() * sizeof(int) + rowStart_.capacity() * sizeof(std::size_t) +
         rowRanks_.capacity() * sizeof(int) + tidStart_.capacity() * sizeof(std::size_t) +
         tids_.capacity() * sizeof(std::uint32_t);
}

void EclatData::mine(const MineParams& params, ItemsetReceiver& out, const EclatOptions& options,
                     EclatTrace* trace) const {
  if (params.sum != nullptr)
    throw std::invalid_argument("eclat mines all the rows in one process; it takes no count sum");
  // Cleared before the early return below, so a call that finds nothing to search leaves no
  // figures from an earlier one.
  if (trace != nullptr) *trace = {};
  const auto n = static_cast<std::uint32_t>(numTransactions_);
  const std::int64_t minSupport = std::max<std::int64_t>(1, params.minSupport);
  SizeRange sizes;
  sizes.min = static_cast<std::size_t>(std::max(1, params.minSize));
  sizes.max = params.maxSize > 0 ? static_cast<std::size_t>(params.maxSize)
                                 : std::numeric_limits<std::size_t>::max();
  // Past this test minSupport lies in [1, n], which makes the later narrowing to 32 bits lossless
  // and means there is at least one row. The first part is closed even though it stays empty.
  if (minSupport > n || sizes.max < sizes.min) {
    out.close(out.first());
    return;
  }
  // Ranks ascend by support: the frequent ones are a suffix, and the items
  // in every row (perfect extensions of the empty prefix) end it.
  const auto supportOf = [&](int r) {
    // The length of rank r's tid list, which is its support.
    return tidStart_[static_cast<std::size_t>(r) + 1] - tidStart_[static_cast<std::size_t>(r)];
  };
  // Both bounds walk down from the top rank. With n = 5, minSupport = 2 and supports 1, 2, 4, 5,
  // 5, first ends at 1 and full at 3: ranks 1 and 2 are searched, 3 and 4 go to the root prefix as
  // perfect extensions. full never drops below first.
  int first = numRanks(), full = numRanks();
  while (first > 0 && supportOf(first - 1) >= static_cast<std::size_t>(minSupport)) --first;
  while (full > first && supportOf(full - 1) == n) --full;
  Prefix rootPrefix;
  for (int r = full; r < numRanks(); ++r) rootPrefix.perfect.push_back(r);

  SearchShared shared;
  shared.itemOfRank = itemOfRank_;
  shared.minSupport = static_cast<std::uint32_t>(minSupport);
  shared.sizes = sizes;
  shared.target = params.target;
  shared.rule = {options.form, options.root, options.idCost};
  shared.tasks = options.tasks;
  shared.out = &out;
  RegionErrors errors;
  shared.errors = &errors;
  const int team = teamSize(params.threads);
  for (int t = 0; t < team; ++t)
    shared.workspaces.push_back(std::make_unique<Workspace>(numRanks()));

  std::uint64_t rootTids = 0;
  for (int r = first; r < full; ++r) rootTids += supportOf(r);
  // The average number of searched items per row, at least 1. In the example above, (2 + 4) / 5 =
  // 1.2. It must be set before rootForm reads the rule.
  shared.rule.rowLength = std::max(1.0, static_cast<double>(rootTids) / std::max(1u, n));
  const EclatForm form = rootForm(shared.rule, static_cast<std::size_t>(full - first), rootTids,
                                  (std::size_t{n} + 63) / 64);
  Arena rootArena;
  const RootData rootData{numTransactions_, rowStart_, rowRanks_, tidStart_, tids_};
  EclatClass root =
      buildRoot(rootData, first, full, form, rootArena, params.threads, options.parallelCells);
  if (!options.buckets) root.listStart = nullptr;
  const auto rootCount = static_cast<std::size_t>(full - first);
  std::vector<std::uint32_t> pairCounts;
  // Pairs grow with the square of the items: 100 items make 100 * 99 / 2 = 4950 counters. Above
  // kMaxPairCounts the root goes without them.
  if (options.rootPairs && form == EclatForm::tidLists && rootCount >= 2 &&
      rootCount * (rootCount - 1) / 2 <= kMaxPairCounts) {
    pairCounts = countPairs(rootData, first, full, params.threads, options.parallelCells);
    // The root only borrows this pointer, so pairCounts has to live until runSearch returns.
    root.pairCounts = pairCounts.data();
  }
  // The root prefix is held by every row, hence the support n.
  runSearch(shared, root, rootPrefix, n, team);

  if (trace == nullptr) return;
  // With no rank between first and full there was no class to search, which the trace marks as
  // automatic whatever rootForm returned.
  trace->root = full == first ? EclatForm::automatic : form;
  for (const auto& ws : shared.workspaces) {
    for (int f = 0; f < 4; ++f) trace->classes.byForm[f] += ws->built.byForm[f];
    trace->nodes += ws->nodes;
    trace->tasks += ws->tasks;
    trace->arenaBytes += ws->arena.bytes();
    trace->busySeconds.push_back(ws->busySeconds);
  }
}

const char* formName(EclatForm form) {
  switch (form) {
    case EclatForm::bitsets:
      return "bitsets";
    case EclatForm::tidLists:
      return "tid lists";
    case EclatForm::diffsets:
      return "diffsets";
    case EclatForm::automatic:
      break;
  }
  // Reached for automatic, and for a value outside the enumerators.
  return "automatic";
}

namespace {

// last_ is overwritten by each mine call, so choices describes the latest one, and calls on the
// same miner must not overlap.
class EclatMiner : public Miner {
 public:
  EclatMiner(const TransactionList& data, int threads, const EclatOptions& options)
      : data_(data, threads, options.parallelCells), options_(options) {}
  std::size_t bytes() const override { return data_.bytes(); }
  void mine(const MineParams& params, ItemsetReceiver& out) override {
    data_.mine(params, out, options_, &last_);
  }
  std::string choices() const override {
    // Covers a miner that has not mined yet as well as a run with nothing to search; both leave
    // the root form at its default.
    if (last_.root == EclatForm::automatic) return {};
    const auto& by = last_.classes.byForm;
    return std::string("root ") + formName(last_.root) +
           "; classes: " + std::to_string(by[static_cast<int>(EclatForm::bitsets)]) + " bitsets, " +
           std::to_string(by[static_cast<int>(EclatForm::tidLists)]) + " tid lists, " +
           std::to_string(by[static_cast<int>(EclatForm::diffsets)]) + " diffsets; " +
           std::to_string(last_.tasks) + " tasks" + busyText();
  }

 private:
  // With several threads, each one's CPU time in the walk: how evenly the
  // tasks spread the work.
  std::string busyText() const {
    if (last_.busySeconds.size() < 2) return {};
    std::string text = "; walking CPU by thread";
    char number[32];
    for (double seconds : last_.busySeconds) {
      std::snprintf(number, sizeof number, " %.3f", seconds);
      text += number;
    }
    return text + " s";
  }

  EclatData data_;
  EclatOptions options_;
  EclatTrace last_;
};

}  // namespace

std::unique_ptr<Miner> prepareEclat(const TransactionList& data, int threads) {
  // `threads` serves the layout alone; the search takes its count from the parameters passed to
  // mine.
  return std::make_unique<EclatMiner>(data, threads, EclatOptions{});
}

std::unique_ptr<Miner> prepareEclatWith(const TransactionList& data, const EclatOptions& options,
                                        int threads) {
  return std::make_unique<EclatMiner>(data, threads, options);
}
