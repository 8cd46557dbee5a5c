/*
 * Checks numpy arrays that describe itemsets, hands them to the rule splitter as spans without
 * copying, and returns the results as new arrays. splitRulesOf validates sizes, order and ids
 * first, because the splitter indexes with them unchecked, then runs it interruptibly with a
 * shared stop flag. splitItemsOf later turns the positions and masks of those rules back into item
 * ids, and needs the same offsets and items for that.
 */
#include "rule_bindings.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <type_traits>
#include <vector>

#include "interruptible.h"
#include "rule_splits.h"

namespace apriori::python {

py::tuple splitRulesOf(const Int64Array& offsets, const CArray<std::int32_t>& items,
                       const CArray<double>& supports, double transactions,
                       const std::string& metric, double threshold, bool supportOnly,
                       const std::optional<CArray<std::uint8_t>>& antecedentItems,
                       const std::optional<CArray<std::uint8_t>>& consequentItems) {
  SplitRequest request;
  request.offsets = spanOf(offsets);
  request.items = spanOf(items);
  request.supports = spanOf(supports);
  // The size test comes first and guarantees at least one offset, so back() is valid. Itemsets {1}
  // and {1, 2} have offsets 0, 1, 3, two supports and three items.
  if (request.offsets.size() != request.supports.size() + 1 ||
      request.offsets.back() != static_cast<std::int64_t>(request.items.size())) {
    throw py::value_error("offsets, items and supports do not agree");
  }
  // Stays -1 when there are no items, so flags of any length pass the check below.
  std::int32_t largest = -1;
  for (std::size_t i = 0; i + 1 < request.offsets.size(); ++i) {
    if (request.offsets[i + 1] < request.offsets[i]) throw py::value_error("offsets decrease");
  }
  for (const std::int32_t id : request.items) {
    if (id < 0) throw py::value_error("negative item id");
    largest = std::max(largest, id);
  }
  const auto metricId = metricByName(metric);
  if (!metricId) throw py::value_error("unknown metric '" + metric + "'");
  request.metric = *metricId;
  request.threshold = threshold;
  request.transactions = transactions;
  request.supportOnly = supportOnly;
  if (antecedentItems) request.antecedentItems = spanOf(*antecedentItems);
  if (consequentItems) request.consequentItems = spanOf(*consequentItems);
  // An empty span means no filter. Otherwise the flags are indexed by item id, so a largest id of
  // 5 needs at least six.
  for (const auto flags : {request.antecedentItems, request.consequentItems}) {
    if (!flags.empty() && static_cast<std::int64_t>(flags.size()) <= largest) {
      throw py::value_error("item flags shorter than the items");
    }
  }
  // Relaxed order is enough, since the flag only says stop and publishes no other data.
  std::atomic<bool> stop{false};
  SplitRules rules;
  runInterruptible([&] { rules = splitRules(request, stop); },
                   [&] { stop.store(true, std::memory_order_relaxed); });
  if (!rules.missing.empty()) {
    // KeyError with the missing itemset's ids; the Python layer names its items.
    PyErr_SetObject(PyExc_KeyError, py::list(py::cast(rules.missing)).ptr());
    throw py::error_already_set();
  }
  const auto copy = [](const auto& values) {
    using T = typename std::decay_t<decltype(values)>::value_type;
    auto a = arrayOf<T>(values.size());
    std::copy(values.begin(), values.end(), a.mutable_data());
    return a;
  };
  return py::make_tuple(copy(rules.both), copy(rules.antecedent), copy(rules.consequent),
                        copy(rules.masks));
}

py::tuple splitItemsOf(const Int64Array& offsets, const CArray<std::int32_t>& items,
                       const Int64Array& both, const CArray<std::uint64_t>& masks,
                       bool consequent) {
  const auto off = spanOf(offsets);
  const auto ids = spanOf(items);
  const auto z = spanOf(both);
  const auto m = spanOf(masks);
  if (z.size() != m.size()) throw py::value_error("both and masks differ in length");
  // The leading 0 lets rule i's items be read from outOffsets[i] to outOffsets[i + 1], and keeps
  // the array valid when there are no rules.
  std::vector<std::int64_t> outOffsets{0};
  std::vector<std::int32_t> outItems;
  for (std::size_t i = 0; i < z.size(); ++i) {
    if (z[i] < 0 || static_cast<std::size_t>(z[i]) + 1 >= off.size()) {
      throw py::index_error("itemset position out of range");
    }
    for (std::int64_t j = off[z[i]]; j < off[z[i] + 1]; ++j) {
      // Bit 0 belongs to the itemset's first item. For {2, 5, 7} and mask 2, the consequent is {5}
      // and the antecedent {2, 7}. The shift needs itemsets of at most 64 items.
      const bool inMask = ((m[i] >> (j - off[z[i]])) & 1) != 0;
      if (inMask == consequent) outItems.push_back(ids[j]);
    }
    outOffsets.push_back(static_cast<std::int64_t>(outItems.size()));
  }
  auto a = arrayOf<std::int64_t>(outOffsets.size());
  std::copy(outOffsets.begin(), outOffsets.end(), a.mutable_data());
  auto b = arrayOf<std::int32_t>(outItems.size());
  std::copy(outItems.begin(), outItems.end(), b.mutable_data());
  return py::make_tuple(a, b);
}

}  // namespace apriori::python
