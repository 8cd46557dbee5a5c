// A growable array of plain values, handed to numpy as it is (the array
// owns the buffer then). Up to kOnHeap bytes it lives in malloc'ed memory,
// which this process used before (malloc keeps freed blocks), so that the
// small arrays of a small result, or the many parts of a mining on several
// threads, fault in nothing. Beyond that it moves, once, into an anonymous
// mapping (anonymous_mapping.h): growth then never copies, large arrays fault
// in huge pages, and a mapping done with is kept for the next large array.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "anonymous_mapping.h"

namespace apriori::python {

template <class T>
class PodBuffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  using Fit = AnonymousMapping::Fit;
  // Bytes kept on the heap: an array that may hold a whole result leaves it
  // early (a mapping is handed to numpy without a copy); one of many parts,
  // which is copied into the joined result anyway, stays longer.
  static constexpr std::size_t kOnHeap = std::size_t{1} << 20;
  static constexpr std::size_t kPartOnHeap = std::size_t{16} << 20;

  // `fit`: which kept mapping to move into (Fit::largest for an array that
  // may hold a whole result, Fit::smallest for one of many parts).
  explicit PodBuffer(Fit fit = Fit::largest) : fit_(fit) {}
  PodBuffer(PodBuffer&& other) noexcept
      : mapping_(std::move(other.mapping_)),
        heap_(std::exchange(other.heap_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        fit_(other.fit_) {}
  PodBuffer& operator=(PodBuffer&& other) noexcept {
    if (this != &other) {
      std::free(heap_);
      mapping_ = std::move(other.mapping_);
      heap_ = std::exchange(other.heap_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
      fit_ = other.fit_;
    }
    return *this;
  }
  ~PodBuffer() { std::free(heap_); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Null while nothing was ever added.
  T* data() { return heap_ != nullptr ? heap_ : static_cast<T*>(mapping_.data()); }
  const T* data() const { return const_cast<PodBuffer*>(this)->data(); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  // In a mapping (not on the heap).
  bool mapped() const { return mapping_.data() != nullptr; }

  void pushBack(T value) {
    if (size_ == capacity_) grow(size_ + 1, false);
    data()[size_++] = value;
  }
  // Room for n more values at the end, to be filled by the caller, with
  // room for `slack` more past them that the caller may scribble on.
  T* extend(std::size_t n, std::size_t slack = 0) {
    if (n + slack > capacity_ - size_) grow(size_ + n + slack, false);
    T* at = data() + size_;
    size_ += n;
    return at;
  }
  // Values that fit before the buffer must grow.
  std::size_t capacity() const { return capacity_; }
  // For a caller that checked capacity(): no check, no growth.
  void pushUnchecked(T value) { data()[size_++] = value; }
  // Room for more values than now (at least one).
  void reserveMore() { grow(size_ + 1, false); }
  // Room for n values in all, which is all there will be.
  void reserve(std::size_t n) {
    if (n > capacity_) grow(n, true);
  }
  // Gives the memory past the values back (once nothing more is added).
  void shrinkToFit() {
    if (!mapped()) return;
    mapping_.shrink(size_ * sizeof(T));
    capacity_ = mapping_.reserved() / sizeof(T);
  }

 private:
  void grow(std::size_t needed, bool exact) {
    if (needed > SIZE_MAX / sizeof(T) / 2) throw std::bad_alloc();
    const std::size_t bytes = needed * sizeof(T);
    if (mapped()) {
      mapping_.reserve(bytes);
    } else if (bytes <= (fit_ == Fit::smallest ? kPartOnHeap : kOnHeap)) {
      std::size_t capacity = exact ? needed : std::max<std::size_t>(capacity_ * 2, 64);
      while (capacity < needed) capacity *= 2;
      void* block = std::realloc(heap_, capacity * sizeof(T));
      if (block == nullptr) throw std::bad_alloc();
      heap_ = static_cast<T*>(block);
      capacity_ = capacity;
      return;
    } else {
      // Off the heap, into a mapping: with room for four times as much for
      // one of many parts, so that it is not outgrown at once.
      const Fit how = exact ? Fit::exact : fit_;
      mapping_.reserve(how == Fit::smallest ? 4 * bytes : bytes, how);
      if (heap_ != nullptr) std::memcpy(mapping_.data(), heap_, size_ * sizeof(T));
      std::free(heap_);
      heap_ = nullptr;
    }
    capacity_ = mapping_.reserved() / sizeof(T);
  }

  AnonymousMapping mapping_;
  T* heap_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  Fit fit_;
};

}  // namespace apriori::python
