// The registry of parallel designs: each mines the same level-wise Apriori
// and returns exactly the serial miner's itemsets and supports. A design
// builds its own layout of the data once (timed apart), then mines it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "data/transaction_list.h"
#include "mining/count_sum.h"
#include "mining/frequent_itemsets.h"

// A design's own form of the data.
class Layout {
 public:
  virtual ~Layout() = default;
  // Heap bytes held, for reports.
  virtual std::size_t bytes() const = 0;
};

struct Design {
  std::string_view name;
  std::string_view summary;  // one line, for --help and reports
  // True when the design can mine a share of the transactions and combine
  // counts through a CountSum (the multi-process designs).
  bool distributable = false;
  // Builds the layout; may use `threads`. Throws std::bad_alloc when it does not fit.
  std::unique_ptr<Layout> (*build)(const TransactionList& data, int threads) = nullptr;
  // Mines the layout. `sum` may be null (one process). Threads below 1 count as 1.
  FrequentItemsets (*mine)(const Layout& layout, std::int64_t minSupport, int threads,
                           const CountSum* sum) = nullptr;
};

// Every design, the benchmark's own serial miner first.
std::span<const Design> allDesigns();
// Null when no design has that name.
const Design* findDesign(std::string_view name);
// The fastest design, used when none is named.
const Design& defaultDesign();
