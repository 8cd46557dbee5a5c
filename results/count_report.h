// What --count writes instead of the itemsets: how many there are of each
// size, and in all. Sizes with none are left out (they were not asked for,
// or there are none).
//
//   text   size 1: 75
//          size 2: 1200
//          total: 1275
//   csv    size,itemsets
//          1,75
//          2,1200
//          total,1275
//   jsonl  {"total":1275,"bySize":{"1":75,"2":1200}}
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "results/output_format.h"

namespace apriori::results {

// counts[k - 1]: the itemsets of size k (CountingReceiver::countsBySize()).
std::string formatCountReport(const std::vector<std::uint64_t>& countsBySize, OutputFormat format);

}  // namespace apriori::results
