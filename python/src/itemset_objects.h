// Between flat item arrays and Python objects, through the C API, for
// millions of itemsets: a frozenset of labels per itemset into a numpy object
// array, and back from any sequence of item collections to flat ids.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace apriori::python {

namespace py = pybind11;

// One frozenset of labels[item] per itemset: itemset i is
// items[offsets[i], offsets[i + 1]) (ids into `labels`, a list).
py::array frozensetsOf(const py::array_t<std::int64_t>& offsets,
                       const py::array_t<std::int32_t>& items, const py::list& labels);

// The frozensets of positions[j] for each j (an index into the itemsets
// whose objects `sets` holds): rows of a rule frame sharing the objects.
py::array takeObjects(const py::array& sets, const py::array_t<std::int64_t>& positions);

// Every collection of `sets` (a sequence of iterables of hashable items) as
// ids: returns (offsets, items, labels, all_frozensets), with items
// numbered by first appearance, each itemset's ids ascending and distinct.
// TypeError naming the row for a row that is not an iterable of hashables.
py::tuple idsOf(const py::handle& sets);

}  // namespace apriori::python
