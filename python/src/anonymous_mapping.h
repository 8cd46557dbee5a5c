// Private anonymous memory straight from mmap, for arrays of tens of
// megabytes that are filled once and then handed to numpy.
//
// Why not malloc: a malloc'ed block that grows by realloc is faulted in 4 KiB
// at a time (for 60 MB, some 15,000 page faults, each zeroing its page),
// and freeing it unmaps it page by page again. Here the reservation grows
// far ahead of what is used (virtual space costs nothing until touched), by
// mremap, which moves page tables and never copies, and once it is large it
// asks for transparent huge pages, which fault in 2 MiB at a time. A large
// mapping that is done with goes to the process's MappingCache, and a new one
// comes from there when it can.
#pragma once

#include <cstddef>

namespace apriori::python {

class AnonymousMapping {
 public:
  AnonymousMapping() = default;
  AnonymousMapping(const AnonymousMapping&) = delete;
  AnonymousMapping& operator=(const AnonymousMapping&) = delete;
  AnonymousMapping(AnonymousMapping&& other) noexcept;
  AnonymousMapping& operator=(AnonymousMapping&& other) noexcept;
  ~AnonymousMapping();

  void* data() const { return base_; }
  // Bytes mapped (zero when nothing is).
  std::size_t reserved() const { return reserved_; }
  // Which kept mapping a first reservation takes: the largest one (for an
  // array of unknown size that may hold a whole result), the smallest that
  // holds `bytes` (one of many parts, asking ahead for room to grow), or the
  // smallest that holds `bytes` with nothing more mapped when there is none
  // (`exact`: the caller needs no more).
  enum class Fit { largest, smallest, exact };
  // At least `bytes` mapped, keeping what the first reserved() bytes hold;
  // the start may move. Throws std::bad_alloc when no memory is to be had.
  void reserve(std::size_t bytes, Fit fit = Fit::largest);
  // Unmaps what lies past the first `bytes` (rounded up to a page), unless
  // the mapping came from the cache.
  void shrink(std::size_t bytes);

  // Reservations from this size on ask for huge pages.
  static constexpr std::size_t kHugeFrom = std::size_t{4} << 20;
  // Mappings from this size on go to the cache when done with.
  static constexpr std::size_t kKeepFrom = std::size_t{64} << 10;

 private:
  void release();

  void* base_ = nullptr;
  std::size_t reserved_ = 0;
  bool warm_ = false;  // taken from the cache whole: every page faulted in once
};

}  // namespace apriori::python
