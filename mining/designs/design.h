// The registry of designs: the one place that names them. Each mines the
// frequent itemsets of the same data (level-wise Apriori in several parallel
// forms, or depth first) through the interface of mining/miner.h.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "mining/miner.h"

namespace apriori::mining {

// Every design, the benchmark's own serial miner first.
std::span<const Design> allDesigns();
// Null when no design has that name.
const Design* findDesign(std::string_view name);
// "serial, per-candidate, ...": every name, for messages.
std::string designNames();
// The design that "auto" stands for, chosen from the data and the parameters
// (density, transactions, items, threads and processes).
const Design& autoDesign(const data::TransactionList& data, const MineParams& params);

}  // namespace apriori::mining
