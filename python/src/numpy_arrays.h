// What the bindings share about numpy arrays: the arrays they take, new
// arrays of a length, and a span over an array's values.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace apriori::python {

namespace py = pybind11;

// The arrays the bindings take: C-ordered, converted from any other type or order.
template <class T>
using CArray = py::array_t<T, py::array::c_style | py::array::forcecast>;
using Int64Array = CArray<std::int64_t>;

// A new array of n values, not yet written.
template <class T>
py::array_t<T> arrayOf(std::size_t n) {
  return py::array_t<T>(static_cast<py::ssize_t>(n));
}

// The values of a C-ordered array.
template <class T>
std::span<const T> spanOf(const CArray<T>& a) {
  return {a.data(), static_cast<std::size_t>(a.size())};
}

}  // namespace apriori::python
