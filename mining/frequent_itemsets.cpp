/*
 * Builds an itemset's text with single spaces between items; an empty itemset gives "{}".
 */
#include "mining/frequent_itemsets.h"

namespace apriori::mining {

std::string showItemset(std::span<const int> items) {
  std::string text = "{";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(items[i]);
  }
  return text + '}';
}

}  // namespace apriori::mining
