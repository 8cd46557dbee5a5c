// Numbers stored in the fewest bytes that hold them: the supports and lines
// of an ItemsetTable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace apriori::containers {

// Unsigned numbers in a width of 1, 2, 4 or 8 bytes, widened when a larger
// value arrives (each widening rewrites the array once). A run of numbers
// that are all equal or count up by one (the lines of a sorted file, the
// zeros of a result not read from a file) is held as its first value only,
// until a number breaks it.
class PackedNumbers {
 public:
  void push(std::uint64_t value) {
    if (run_ && count_ >= 2 && value == first_ + step_ * count_) {
      ++count_;
      return;
    }
    pushStored(value);
  }
  std::uint64_t operator[](std::size_t i) const {
    if (run_) return first_ + step_ * i;
    const std::uint8_t* at = bytes_.data() + i * width_;
    switch (width_) {
      case 1:
        return *at;
      case 2:
        return load<std::uint16_t>(at);
      case 4:
        return load<std::uint32_t>(at);
      default:
        return load<std::uint64_t>(at);
    }
  }
  std::size_t size() const { return run_ ? count_ : bytes_.size() / width_; }
  // Bytes a number (1 while they are a run of small ones).
  unsigned width() const { return width_; }
  std::size_t bytes() const { return bytes_.capacity(); }
  // Element i becomes the old element order[i]; the size becomes order.size().
  void select(std::span<const std::uint32_t> order);
  void append(const PackedNumbers& other);

 private:
  template <class T>
  static T load(const std::uint8_t* at) {
    T value;
    __builtin_memcpy(&value, at, sizeof value);
    return value;
  }
  bool extendsRun(std::uint64_t value) const {
    if (count_ == 0) return false;
    if (count_ == 1) return value == first_ || value == first_ + 1;
    return value == first_ + step_ * count_;
  }
  void pushStored(std::uint64_t value);
  // Writes the run out as stored numbers.
  void store();
  void widen(unsigned width);

  bool run_ = true;
  std::uint64_t first_ = 0;
  std::uint64_t step_ = 0;  // 0 or 1
  std::size_t count_ = 0;   // while a run
  unsigned width_ = 1;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace apriori::containers
