/*
 * Holds unsigned numbers either as a run, computed from first_, step_ and count_, or as packed
 * bytes of width_ each. The header's push() lengthens runs of two or more itself; pushStored()
 * starts a run, sets its step, or ends it through store(). Stored numbers never turn back into a
 * run here, and their width_ never shrinks.
 */
#include "containers/packed_numbers.h"

#include <algorithm>
#include <cstring>

namespace apriori::containers {

namespace {

unsigned widthOf(std::uint64_t value) {
  if (value <= 0xffu) return 1;
  if (value <= 0xffffu) return 2;
  if (value <= 0xffffffffu) return 4;
  return 8;
}

template <class T>
void storeAt(std::uint8_t* at, std::uint64_t value) {
  const auto narrow = static_cast<T>(value);
  std::memcpy(at, &narrow, sizeof narrow);
}

void storeWidth(std::uint8_t* at, std::uint64_t value, unsigned width) {
  switch (width) {
    case 1:
      *at = static_cast<std::uint8_t>(value);
      break;
    case 2:
      storeAt<std::uint16_t>(at, value);
      break;
    case 4:
      storeAt<std::uint32_t>(at, value);
      break;
    default:
      storeAt<std::uint64_t>(at, value);
  }
}

}  // namespace

void PackedNumbers::widen(unsigned width) {
  std::vector<std::uint8_t> wider(size() * width);
  // Reading the old numbers needs the old bytes_ and width_, so both change only after the loop.
  for (std::size_t i = 0; i < size(); ++i) storeWidth(wider.data() + i * width, (*this)[i], width);
  bytes_ = std::move(wider);
  width_ = width;
}

void PackedNumbers::store() {
  if (!run_) return;
  const std::size_t n = count_;
  const std::uint64_t last = n == 0 ? 0 : first_ + step_ * (n - 1);
  // push() lengthens a run without updating width_, so both ends are measured again: 254, 255, 256
  // goes from width 1 to 2.
  width_ = std::max(widthOf(first_), widthOf(last));
  bytes_.resize(n * width_);
  for (std::size_t i = 0; i < n; ++i)
    storeWidth(bytes_.data() + i * width_, first_ + step_ * i, width_);
  run_ = false;
  count_ = 0;
}

void PackedNumbers::pushStored(std::uint64_t value) {
  if (run_) {
    if (count_ == 0) {
      first_ = value;
      count_ = 1;
      width_ = widthOf(value);
      return;
    }
    // 5 then 6 makes the step 1, 5 then 5 makes it 0; 5 then 9 ends the run.
    if (count_ == 1 && extendsRun(value)) {
      step_ = value - first_;
      ++count_;
      width_ = std::max(width_, widthOf(value));
      return;
    }
    store();
  }
  const unsigned needed = widthOf(value);
  if (needed > width_) widen(needed);
  const std::size_t at = bytes_.size();
  bytes_.resize(at + width_);
  storeWidth(bytes_.data() + at, value, width_);
}

void PackedNumbers::select(std::span<const std::uint32_t> order) {
  // The copy needs real bytes, even if the result would be a run. Each index must be below size();
  // repeats are fine.
  store();
  std::vector<std::uint8_t> moved(order.size() * width_);
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::memcpy(moved.data() + i * width_, bytes_.data() + std::size_t{order[i]} * width_, width_);
  }
  bytes_ = std::move(moved);
}

void PackedNumbers::append(const PackedNumbers& other) {
  if (run_ && count_ == 0) {
    *this = other;
    return;
  }
  if (run_ && other.run_) {
    // Still one run when the other goes on from this one.
    bool continues = other.count_ == 0;
    if (other.count_ > 0 && extendsRun(other.first_)) {
      // One number has no step yet, so the gap sets it: 4 then 5, 6 joins up, 4 then 5, 5 does
      // not.
      const std::uint64_t step = count_ == 1 ? other.first_ - first_ : step_;
      continues = other.count_ == 1 || other.step_ == step;
      if (continues) {
        step_ = step;
        count_ += other.count_;
        width_ = std::max(width_, widthOf(first_ + step_ * (count_ - 1)));
      }
    }
    if (continues) return;
  }
  store();
  if (!other.run_ && other.width_ > width_) widen(other.width_);
  if (!other.run_ && other.width_ == width_) {
    bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
    return;
  }
  // A run has no bytes to copy and narrower numbers have another layout, so these are pushed
  // singly.
  bytes_.reserve((size() + other.size()) * width_);
  for (std::size_t i = 0; i < other.size(); ++i) pushStored(other[i]);
}

}  // namespace apriori::containers
