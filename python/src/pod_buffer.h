// A growable array of plain values in its own anonymous mapping
// (anonymous_mapping.h): growth never copies, large arrays fault in huge
// pages, and numpy can take the whole buffer over as an array's owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "anonymous_mapping.h"

template <class T>
class PodBuffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PodBuffer() = default;
  PodBuffer(PodBuffer&& other) noexcept
      : mapping_(std::move(other.mapping_)), size_(other.size_), capacity_(other.capacity_) {
    other.size_ = other.capacity_ = 0;
  }
  PodBuffer& operator=(PodBuffer&& other) noexcept {
    if (this != &other) {
      mapping_ = std::move(other.mapping_);
      size_ = other.size_;
      capacity_ = other.capacity_;
      other.size_ = other.capacity_ = 0;
    }
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Null while nothing was ever added.
  T* data() { return static_cast<T*>(mapping_.data()); }
  const T* data() const { return static_cast<const T*>(mapping_.data()); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }

  void push_back(T value) {
    if (size_ == capacity_) grow(size_ + 1);
    data()[size_++] = value;
  }
  // Room for n more values at the end, to be filled by the caller, with
  // room for `slack` more past them that the caller may scribble on.
  T* extend(std::size_t n, std::size_t slack = 0) {
    if (n + slack > capacity_ - size_) grow(size_ + n + slack);
    T* at = data() + size_;
    size_ += n;
    return at;
  }
  // Room for n values in all, which is all there will be.
  void reserve(std::size_t n) {
    if (n > capacity_) grow(n, true);
  }
  // Gives the memory past the values back (once nothing more is added).
  void shrinkToFit() {
    mapping_.shrink(size_ * sizeof(T));
    capacity_ = mapping_.reserved() / sizeof(T);
  }

 private:
  void grow(std::size_t needed, bool exact = false) {
    if (needed > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    mapping_.reserve(needed * sizeof(T), exact);
    capacity_ = mapping_.reserved() / sizeof(T);
  }

  AnonymousMapping mapping_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
