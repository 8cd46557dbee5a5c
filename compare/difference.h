// Naming how two results of a comparison differ: the first itemset or
// support where they part, with the items called as the input file calls them.
#pragma once

#include <string>

#include "data/item_labels.h"
#include "mining/frequent_itemsets.h"

namespace apriori::compare {

// The first itemset or support where `actual` differs from `expected`, in
// words; items by their labels when `labels` names them, by number otherwise.
std::string firstDifference(const mining::FrequentItemsets& expected,
                            const mining::FrequentItemsets& actual,
                            const data::ItemLabels* labels = nullptr);

}  // namespace apriori::compare
