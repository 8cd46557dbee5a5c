/*
 * Builds the messages for failures of a whole input, guesses array room from a byte count, and
 * renumbers rows into name order. orderByName takes ranks and labels from orderOfNames, then
 * rewrites the list in place, so it needs no second item array.
 */
#include "data/formats/reading.h"

#include <algorithm>

namespace apriori::data::formats::detail {

std::string outOfMemory(const std::string& name) {
  return showName(name) + ": out of memory while reading the transactions";
}

std::string tooManyLines(const std::string& name) {
  return showName(name) + ": more than " + std::to_string(INT_MAX) + " transactions";
}

std::string readFailure(const std::string& name, std::int64_t line, const std::string& cause) {
  return showName(name) + ':' + std::to_string(line + 1) + ": cannot read the file: " + cause;
}

void reserveFor(TransactionList& list, std::uint64_t bytes) {
  if (bytes == 0) return;
  list.items.reserve(static_cast<std::size_t>(bytes / 2 + 1));
  // An estimate that short rows may outgrow: 1600 bytes reserve 102 offsets, and push_back
  // reallocates after that.
  list.offsets.reserve(static_cast<std::size_t>(bytes / 16 + 2));
}

NameOrder orderOfNames(const NameIndex& names) {
  const std::vector<int> byName = names.idsByName();
  NameOrder order;
  order.rank.resize(byName.size());
  order.labels.reserve(byName.size());
  for (std::size_t r = 0; r < byName.size(); ++r) {
    // Inverts the permutation: byName {2, 0, 1} gives rank {1, 2, 0}.
    order.rank[static_cast<std::size_t>(byName[r])] = static_cast<int>(r);
    order.labels.emplace_back(names.name(byName[r]));
  }
  return order;
}

ItemLabels orderByName(TransactionList& list, const NameIndex& names, std::vector<int>* rankOut) {
  NameOrder order = orderOfNames(names);
  std::vector<int>& rank = order.rank;
  std::vector<std::string>& labels = order.labels;
  // Each row renumbered, sorted and deduplicated, moved down over the repeats
  // dropped before it.
  std::size_t kept = 0;
  for (std::size_t t = 0; t + 1 < list.offsets.size(); ++t) {
    const std::size_t begin = list.offsets[t];
    // Still the old end, because each pass overwrites only offsets[t]. With ranks equal to ids,
    // rows {3,1,3} and {2} have offsets 0, 3, 4; they become {1,3} and {2} with offsets 0, 2, 3.
    const std::size_t end = list.offsets[t + 1];
    const auto first = list.items.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto last = list.items.begin() + static_cast<std::ptrdiff_t>(end);
    for (auto it = first; it != last; ++it) *it = rank[static_cast<std::size_t>(*it)];
    std::sort(first, last);
    const auto unique = std::unique(first, last);
    const auto out = list.items.begin() + static_cast<std::ptrdiff_t>(kept);
    kept = static_cast<std::size_t>(std::move(first, unique, out) - list.items.begin());
    list.offsets[t] = kept - static_cast<std::size_t>(unique - first);
  }
  list.items.resize(kept);
  // The loop sets row starts only, so the last end is set here; offsets must hold at least one
  // entry.
  list.offsets.back() = kept;
  list.numItems = names.size();
  if (rankOut != nullptr) *rankOut = std::move(rank);
  return ItemLabels::names(std::move(labels));
}

}  // namespace apriori::data::formats::detail
