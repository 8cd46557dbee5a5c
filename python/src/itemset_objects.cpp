/*
 * Converts itemsets between flat id arrays and Python sets, and picks rows out of object arrays,
 * writing straight to the arrays' PyObject pointers. idsOf numbers labels while it flattens
 * collections; frozensetsOf goes the other way, using ids as positions in a label list;
 * takeObjects repeats finished sets by position, sharing rather than copying them. All three
 * handle Python objects throughout, so the GIL must be held.
 */
#include "itemset_objects.h"

#include <algorithm>
#include <string>
#include <vector>

namespace apriori::python {

namespace {

// Steals `object` into slot i of an object array.
void place(PyObject** slots, std::size_t i, PyObject* object) {
  // The slot may be null or already hold an object. The new pointer goes in before the old one is
  // released, since a release can run Python code that looks at the array.
  PyObject* old = slots[i];
  slots[i] = object;
  Py_XDECREF(old);
}

py::array objectArray(std::size_t n) {
  return py::array(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(n)});
}

}  // namespace

py::array frozensetsOf(const py::array_t<std::int64_t>& offsets,
                       const py::array_t<std::int32_t>& items, const py::list& labels) {
  const auto off = offsets.unchecked<1>();
  const auto ids = items.unchecked<1>();
  const std::size_t n = off.shape(0) == 0 ? 0 : static_cast<std::size_t>(off.shape(0) - 1);
  const auto numLabels = static_cast<std::int64_t>(labels.size());
  py::array out = objectArray(n);
  auto** slots = static_cast<PyObject**>(out.mutable_data());
  for (std::size_t i = 0; i < n; ++i) {
    PyObject* set = PyFrozenSet_New(nullptr);
    if (set == nullptr) throw py::error_already_set();
    // The array takes the only reference before the set is filled: PySet_Add accepts a frozenset
    // only while nothing else refers to it, and a throw below frees the set along with the array.
    place(slots, i, set);
    if (off(i) < 0 || off(i + 1) < off(i) || off(i + 1) > ids.shape(0)) {
      throw py::value_error("itemset offsets out of order at " + std::to_string(i));
    }
    for (std::int64_t j = off(i); j < off(i + 1); ++j) {
      const std::int32_t id = ids(j);
      if (id < 0 || id >= numLabels) throw py::value_error("item id out of range");
      if (PySet_Add(set, PyList_GET_ITEM(labels.ptr(), id)) != 0) throw py::error_already_set();
    }
  }
  return out;
}

py::array takeObjects(const py::array& sets, const py::array_t<std::int64_t>& positions) {
  if (sets.ndim() != 1 || !sets.dtype().is(py::dtype("O"))) {
    throw py::type_error("expected a one-dimensional object array");
  }
  const auto at = positions.unchecked<1>();
  const auto n = static_cast<std::size_t>(at.shape(0));
  const py::ssize_t count = sets.shape(0);
  // In elements rather than bytes, so that stepped and reversed views work: a view of every second
  // slot gives 2.
  const auto stride = sets.strides(0) / static_cast<py::ssize_t>(sizeof(PyObject*));
  auto* const* from = static_cast<PyObject* const*>(sets.data());
  py::array out = objectArray(n);
  auto** slots = static_cast<PyObject**>(out.mutable_data());
  for (std::size_t i = 0; i < n; ++i) {
    if (at(i) < 0 || at(i) >= count) throw py::index_error("itemset position out of range");
    PyObject* object = from[at(i) * stride];
    if (object == nullptr) object = Py_None;
    Py_INCREF(object);
    place(slots, i, object);
  }
  return out;
}

py::tuple idsOf(const py::handle& sets) {
  py::dict index;
  py::list labels;
  std::vector<std::int64_t> offsets{0};
  std::vector<std::int32_t> items;
  bool allFrozen = true;
  std::size_t row = 0;
  for (const py::handle set : py::iter(sets)) {
    if (!PyFrozenSet_CheckExact(set.ptr())) allFrozen = false;
    PyObject* iterator = PyObject_GetIter(set.ptr());
    if (iterator == nullptr) {
      PyErr_Clear();
      throw py::type_error("itemset in row " + std::to_string(row) +
                           " is not a collection of items: " + std::string(py::repr(set)));
    }
    const py::object owner = py::reinterpret_steal<py::object>(iterator);
    const std::size_t start = items.size();
    while (PyObject* item = PyIter_Next(iterator)) {
      const py::object held = py::reinterpret_steal<py::object>(item);
      // A borrowed reference, null without an error for a new item. Lookup goes by Python
      // equality, so 1 and 1.0 share an id and the first one seen becomes the label.
      PyObject* known = PyDict_GetItemWithError(index.ptr(), item);
      if (known == nullptr) {
        if (PyErr_Occurred() != nullptr) {
          PyErr_Clear();
          throw py::type_error("item " + std::string(py::repr(held)) + " in row " +
                               std::to_string(row) + " is not hashable");
        }
        const auto id = static_cast<std::int32_t>(labels.size());
        index[held] = id;
        labels.append(held);
        items.push_back(id);
      } else {
        items.push_back(static_cast<std::int32_t>(PyLong_AsLong(known)));
      }
    }
    // PyIter_Next returns null both at the end and on failure; only the error indicator tells them
    // apart.
    if (PyErr_Occurred() != nullptr) throw py::error_already_set();
    // If the first row is b, a, b, its ids 0, 1, 0 are kept as 0, 1; a second row c, a gives 2, 1,
    // kept as 1, 2, and offsets become 0, 2, 4.
    const auto first = items.begin() + static_cast<std::ptrdiff_t>(start);
    std::sort(first, items.end());
    items.erase(std::unique(first, items.end()), items.end());
    offsets.push_back(static_cast<std::int64_t>(items.size()));
    ++row;
  }
  py::array_t<std::int64_t> offsetArray(static_cast<py::ssize_t>(offsets.size()));
  std::copy(offsets.begin(), offsets.end(), offsetArray.mutable_data());
  py::array_t<std::int32_t> itemArray(static_cast<py::ssize_t>(items.size()));
  std::copy(items.begin(), items.end(), itemArray.mutable_data());
  return py::make_tuple(offsetArray, itemArray, labels, allFrozen);
}

}  // namespace apriori::python
