// What the bindings share about numpy arrays: the int64 array they take,
// new arrays of a length, and a span over an array's values.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace py = pybind11;

using Int64Array = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

// A new array of n values, not yet written.
template <class T>
py::array_t<T> arrayOf(std::size_t n) {
  return py::array_t<T>(static_cast<py::ssize_t>(n));
}

// The values of a C-ordered array.
template <class T>
std::span<const T> spanOf(const py::array_t<T, py::array::c_style | py::array::forcecast>& a) {
  return {a.data(), static_cast<std::size_t>(a.size())};
}
