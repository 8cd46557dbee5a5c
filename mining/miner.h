// What every design offers: it prepares its own form of the data once (timed
// apart), then streams every itemset it finds to an ItemsetReceiver. All
// designs deliver exactly the same itemsets with the same supports; only
// their order may differ. The designs themselves are named in
// mining/designs/design.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "data/transaction_list.h"
#include "mining/count_sum.h"
#include "mining/itemset_receiver.h"

namespace apriori::mining {

// Which frequent itemsets are delivered: all, the closed ones (no superset
// has the same support) or the maximal ones (no superset is frequent).
enum class Target { all, closed, maximal };

struct MineParams {
  std::int64_t minSupport = 1;    // below 1 counts as 1
  int threads = 1;                // below 1 counts as 1
  const CountSum* sum = nullptr;  // several processes: only distributable designs take one
  int minSize = 1;                // smaller itemsets are not delivered
  int maxSize = 0;                // 0: no limit; larger itemsets are neither searched nor delivered
  Target target = Target::all;    // only designs with `targets` take another than all
};

// A design's own form of the data, and the mining over it.
class Miner {
 public:
  virtual ~Miner() = default;
  // Heap bytes held by the prepared data, for reports.
  virtual std::size_t bytes() const = 0;
  // Delivers every itemset the parameters ask for to `out` (see
  // itemset_receiver.h for the rules). May be called more than once.
  // Throws std::bad_alloc when the mining does not fit in memory.
  virtual void mine(const MineParams& params, ItemsetReceiver& out) = 0;
  // One line on what the last mine() chose (set forms, counting methods), for
  // --times; empty when there is nothing to say.
  virtual std::string choices() const { return {}; }
};

struct Design {
  std::string_view name;
  std::string_view summary;  // one line, for --help and reports
  // True when the design can mine a share of the transactions and combine
  // counts through a CountSum (the multi-process designs).
  bool distributable = false;
  // True when the design mines closed and maximal itemsets itself.
  bool targets = false;
  // Builds the design's form of `data`, which it does not refer to
  // afterwards; may use `threads`. Throws std::bad_alloc when it does not fit.
  std::unique_ptr<Miner> (*prepare)(const data::TransactionList& data, int threads) = nullptr;
  // True when closed and maximal itemsets come out of the search itself, the
  // items in every row of an itemset folded into it, instead of being judged
  // among every frequent itemset counted first (what an explosion estimate
  // must know).
  bool foldsPerfectExtensions = false;
};

}  // namespace apriori::mining
