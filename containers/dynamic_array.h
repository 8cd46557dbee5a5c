// DynamicArray: the growable array that every itemset and list is built from.
//
// It grows and shrinks in steps of 500 slots, checks every indexed access and
// copies its elements by value (an array of arrays is copied all the way down).
// The capacity arithmetic is part of the contract: tests read it.
//
// Only the slots in use hold constructed elements; spare slots are raw storage.
// That is invisible through the interface and spares a nested array from
// building 500 empty inner arrays for every block it allocates.
//
// The capacity is the contract's bookkeeping; the block behind it is only as
// large as the elements need (doubling, at most the capacity). An itemset of
// a few items then costs a few dozen bytes instead of 2,000, which is what a
// mining run's many copies of itemsets would otherwise spend their time on.
#pragma once

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace apriori::containers {

template <class T>
class DynamicArray;

namespace dynamic_array_detail {
template <class T>
struct IsDynamicArray : std::false_type {};
template <class U>
struct IsDynamicArray<DynamicArray<U>> : std::true_type {};
struct StealTag {};
}  // namespace dynamic_array_detail

template <class T>
class DynamicArray {
 public:
  static constexpr int kStep = 500;

  DynamicArray() : items_(nullptr), capacity_(kStep) {}

  DynamicArray(const DynamicArray& other)
      : items_(nullptr), capacity_(other.capacity_), room_(roomFor(other.count_, other.capacity_)) {
    items_ = allocate(room_);
    try {
      copyConstruct(items_, other.items_, other.count_);
    } catch (...) {
      deallocate(items_, room_);
      throw;
    }
    count_ = other.count_;
  }

  DynamicArray& operator=(const DynamicArray& other) {
    if (this == &other) return *this;
    if constexpr (std::is_trivially_copyable_v<T>) {
      // The block holds the elements and fits the capacity: reuse it, nothing can throw.
      if (room_ >= other.count_ && room_ <= other.capacity_) {
        copyConstruct(items_, other.items_, other.count_);
        count_ = other.count_;
        capacity_ = other.capacity_;
        return *this;
      }
    }
    DynamicArray copy(other);
    swapWith(copy);
    return *this;
  }

  ~DynamicArray() { release(); }

  // Appends a copy; grows by one step when that fills the last slot, so there
  // is always a free slot. The new block is made before anything changes, so a
  // failed allocation leaves the array as it was (and `value` may be one of
  // this array's own elements).
  void add(const T& value) {
    const int needed = count_ + 1;
    const int capacity = needed < capacity_ ? capacity_ : capacity_ + step_;
    if (needed <= room_) {
      ::new (static_cast<void*>(items_ + count_)) T(value);
      ++count_;
      capacity_ = capacity;
      return;
    }
    int room = room_ * 2;
    if (room < needed) room = needed;
    if (room < kMinRoom) room = kMinRoom;
    if (room > capacity) room = capacity;
    T* fresh = allocate(room);
    try {
      ::new (static_cast<void*>(fresh + count_)) T(value);
    } catch (...) {
      deallocate(fresh, room);
      throw;
    }
    relocate(fresh, items_, count_);
    deallocate(items_, room_);
    items_ = fresh;
    room_ = room;
    capacity_ = capacity;
    ++count_;
  }

  T& at(int index) {
    check(index);
    return items_[index];
  }
  const T& at(int index) const {
    check(index);
    return items_[index];
  }
  T get(int index) const {
    check(index);
    return items_[index];
  }

  int size() const { return count_; }
  int capacity() const { return capacity_; }

  // Back to the state of a new array: no elements, one step of slots.
  void clear() {
    destroy(items_, count_);
    count_ = 0;
    capacity_ = step_;
    if (room_ > capacity_) {
      deallocate(items_, room_);
      items_ = nullptr;
      room_ = 0;
    }
  }

  // Removes one element keeping the order of the rest. Gives back one step
  // once more than a step and two slots are spare, so that an array hovering
  // around a step boundary does not reallocate on every add and remove.
  bool removeAt(int index) {
    if (index < 0 || index >= count_) return false;
    if constexpr (std::is_trivially_copyable_v<T>) {
      std::memmove(static_cast<void*>(items_ + index), items_ + index + 1,
                   sizeof(T) * static_cast<std::size_t>(count_ - index - 1));
    } else {
      for (int i = index; i + 1 < count_; ++i) moveAssign(items_[i], items_[i + 1]);
      items_[count_ - 1].~T();
    }
    --count_;
    if (count_ < capacity_ - step_ - 2) {
      const int shrunk = capacity_ - step_;
      if (room_ > shrunk) {
        T* fresh = allocate(shrunk);
        relocate(fresh, items_, count_);
        deallocate(items_, room_);
        items_ = fresh;
        room_ = shrunk;
      }
      capacity_ = shrunk;
    }
    return true;
  }

  // A sequence comparison: same size, same element at every index.
  bool equals(const DynamicArray& other) const {
    if (count_ != other.count_) return false;
    for (int i = 0; i < count_; ++i) {
      if (!(items_[i] == other.items_[i])) return false;
    }
    return true;
  }

 private:
  template <class>
  friend class DynamicArray;

  // Takes over another array's block; `from` is left without one and may
  // only be destroyed. Used to move nested arrays between blocks cheaply.
  DynamicArray(dynamic_array_detail::StealTag, DynamicArray& from) noexcept
      : items_(from.items_), capacity_(from.capacity_), count_(from.count_), room_(from.room_) {
    from.items_ = nullptr;
    from.capacity_ = 0;
    from.count_ = 0;
    from.room_ = 0;
  }

  void swapWith(DynamicArray& other) noexcept {
    std::swap(items_, other.items_);
    std::swap(capacity_, other.capacity_);
    std::swap(count_, other.count_);
    std::swap(room_, other.room_);
  }

  void check(int index) const {
    if (index < 0 || index >= count_) {
      throw std::out_of_range("DynamicArray<T> access out of range");
    }
  }

  void release() noexcept {
    if (items_ == nullptr) return;
    destroy(items_, count_);
    deallocate(items_, room_);
    items_ = nullptr;
    count_ = 0;
    room_ = 0;
  }

  // The smallest block, so that a short itemset grows without reallocating.
  static constexpr int kMinRoom = 8;

  // The block for a copy of n elements under a capacity of `capacity`.
  static int roomFor(int n, int capacity) {
    if (n == 0) return 0;
    const int room = n < kMinRoom ? kMinRoom : n;
    return room < capacity ? room : capacity;
  }

  static T* allocate(int slots) {
    if (slots == 0) return nullptr;
    return std::allocator<T>().allocate(static_cast<std::size_t>(slots));
  }
  static void deallocate(T* block, int slots) noexcept {
    if (block != nullptr) std::allocator<T>().deallocate(block, static_cast<std::size_t>(slots));
  }

  static void destroy(T* block, int n) noexcept {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (int i = 0; i < n; ++i) block[i].~T();
    }
  }

  static void copyConstruct(T* dst, const T* src, int n) {
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (n > 0) std::memcpy(static_cast<void*>(dst), src, sizeof(T) * static_cast<std::size_t>(n));
    } else {
      int done = 0;
      try {
        for (; done < n; ++done) ::new (static_cast<void*>(dst + done)) T(src[done]);
      } catch (...) {
        destroy(dst, done);
        throw;
      }
    }
  }

  // Moves n constructed elements into raw storage and ends them at the source.
  static void relocate(T* dst, T* src, int n) noexcept {
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (n > 0) std::memcpy(static_cast<void*>(dst), src, sizeof(T) * static_cast<std::size_t>(n));
    } else if constexpr (dynamic_array_detail::IsDynamicArray<T>::value) {
      for (int i = 0; i < n; ++i) {
        ::new (static_cast<void*>(dst + i)) T(dynamic_array_detail::StealTag{}, src[i]);
        src[i].~T();
      }
    } else {
      static_assert(std::is_nothrow_move_constructible_v<T>,
                    "DynamicArray elements must be trivially copyable, DynamicArrays, or "
                    "nothrow move constructible");
      for (int i = 0; i < n; ++i) {
        ::new (static_cast<void*>(dst + i)) T(std::move(src[i]));
        src[i].~T();
      }
    }
  }

  static void moveAssign(T& to, T& from) {
    if constexpr (dynamic_array_detail::IsDynamicArray<T>::value) {
      to.swapWith(from);
    } else {
      to = std::move(from);
    }
  }

  int step_ = kStep;
  T* items_;
  int capacity_;  // as the contract counts slots
  int count_ = 0;
  int room_ = 0;  // slots actually allocated; count_ <= room_ <= capacity_
};

}  // namespace apriori::containers
