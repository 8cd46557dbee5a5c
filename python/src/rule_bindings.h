// The rule splitting for Python: every rule of the frequent itemsets as
// positions and masks (rule_splits.h), and the antecedent or consequent
// items of those rules as flat ids.
#pragma once

#include <optional>
#include <string>

#include "numpy_arrays.h"

namespace apriori::python {

// (both, antecedent, consequent, masks): for rule r, the itemset both[r] split
// by masks[r] into antecedent[r] and consequent[r], positions among the
// itemsets `offsets`, `items` and `supports` describe. KeyError with the ids
// of an antecedent or consequent that is not among them.
py::tuple splitRulesOf(const Int64Array& offsets, const CArray<std::int32_t>& items,
                       const CArray<double>& supports, double transactions,
                       const std::string& metric, double threshold, bool supportOnly,
                       const std::optional<CArray<std::uint8_t>>& antecedentItems,
                       const std::optional<CArray<std::uint8_t>>& consequentItems);

// The antecedent (or consequent) of each rule as flat ids: the items of
// itemset both[i] outside (inside) masks[i].
py::tuple splitItemsOf(const Int64Array& offsets, const CArray<std::int32_t>& items,
                       const Int64Array& both, const CArray<std::uint64_t>& masks, bool consequent);

}  // namespace apriori::python
