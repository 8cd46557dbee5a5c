// Adding count arrays over processes that each hold a share of the transactions.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace apriori::mining {

// Adds a count array element-wise over every process that holds a share of
// the transactions, leaving the totals in every process. Within one process
// there is nothing to add, so callers pass a null pointer for that.
using CountSum = std::function<void(std::span<std::int64_t> counts)>;

}  // namespace apriori::mining
