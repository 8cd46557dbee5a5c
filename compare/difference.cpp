/*
 * Walks two results side by side, one itemset size at a time from the smallest, and words the
 * first place where they part. Within a size it works like a merge of two sorted lists, so each
 * level must hold its itemsets in ascending lexicographic order.
 */
#include "compare/difference.h"

#include <algorithm>

namespace apriori::compare {

namespace {

// "{milk bread}": an itemset named as the input names its items.
std::string show(std::span<const int> items, const data::ItemLabels* labels) {
  if (labels == nullptr) return mining::showItemset(items);
  std::string text = "{";
  for (const int item : items) {
    if (text.size() > 1) text += ' ';
    if (item >= 0 && item < labels->size()) {
      text += labels->label(item);
    } else {
      // No item of the data. (Appended apart: GCC 12 sees a false overlap in "#" + ....)
      text += '#';
      text += std::to_string(item);
    }
  }
  return text + "}";
}

}  // namespace

std::string firstDifference(const mining::FrequentItemsets& expected,
                            const mining::FrequentItemsets& actual,
                            const data::ItemLabels* labels) {
  const auto named = [labels](std::span<const int> items) { return show(items, labels); };
  const std::size_t levels = std::max(expected.levels.size(), actual.levels.size());
  for (std::size_t k = 0; k < levels; ++k) {
    // Stands in for a level that just one side has, so its itemsets come out as missing or extra.
    static const mining::FrequentLevel kEmpty;
    const mining::FrequentLevel& want = k < expected.levels.size() ? expected.levels[k] : kEmpty;
    const mining::FrequentLevel& got = k < actual.levels.size() ? actual.levels[k] : kEmpty;
    const std::string size = std::to_string(k + 1) + "-itemset ";
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < want.count() || j < got.count()) {
      if (j == got.count()) return size + named(want.itemset(i)) + " is missing";
      if (i == want.count()) return size + named(got.itemset(j)) + " is extra";
      const auto a = want.itemset(i);
      const auto b = got.itemset(j);
      // The smaller itemset is the one the other side skipped. With {1 4} expected and {1 3}
      // found, {1 3} is extra, as a later {1 4} may still match.
      if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end())) {
        return size + named(a) + " is missing";
      }
      if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end())) {
        return size + named(b) + " is extra";
      }
      // Neither itemset is smaller, so they are equal and their supports can be compared.
      if (want.supports[i] != got.supports[j]) {
        return size + named(a) + " has support " + std::to_string(got.supports[j]) +
               " instead of " + std::to_string(want.supports[i]);
      }
      ++i;
      ++j;
    }
  }
  // Also reached when nothing differs, so call this for results already known to be unequal.
  return "the itemsets are the same but stored differently";
}

}  // namespace apriori::compare
