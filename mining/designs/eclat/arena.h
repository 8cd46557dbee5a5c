// Stack-ordered memory for the sets of the eclat search: each thread's
// classes on its current path, released newest first as the walk climbs back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace apriori::mining {

// Stack-ordered memory: allocations are released back to a mark, newest
// first. Blocks are kept for reuse, so a search allocates from the heap only
// while it goes deeper than before.
class Arena {
 public:
  // Blocks of at least `firstBlock` bytes (the first one), doubling.
  explicit Arena(std::size_t firstBlock = std::size_t{1} << 18) : firstBlock_(firstBlock) {}
  struct Mark {
    std::size_t block = 0;
    std::size_t used = 0;
  };
  Mark mark() const { return {current_, used_}; }
  void release(Mark mark) {
    current_ = mark.block;
    used_ = mark.used;
  }
  // Room for n elements, not cleared, aligned to `align` bytes (a power of
  // two, at most 64). Throws std::bad_alloc.
  template <class T>
  T* allocate(std::size_t n, std::size_t align = alignof(T)) {
    const std::size_t bytes = n * sizeof(T);
    if (current_ < blocks_.size()) {
      const std::size_t at = (used_ + align - 1) & ~(align - 1);
      if (at + bytes <= blocks_[current_].size) {
        used_ = at + bytes;
        return reinterpret_cast<T*>(blocks_[current_].data.get() + at);
      }
    }
    return static_cast<T*>(grow(bytes, align));
  }
  // Gives back the end of the newest allocation `p`, keeping `n` elements.
  template <class T>
  void shrinkLast(T* p, std::size_t n) {
    used_ = static_cast<std::size_t>(reinterpret_cast<std::byte*>(p + n) -
                                     blocks_[current_].data.get());
  }
  // Bytes held in blocks.
  std::size_t bytes() const {
    std::size_t total = 0;
    for (const Block& block : blocks_) total += block.size;
    return total;
  }

 private:
  // The slow path, kept out of the callers' loops.
  [[gnu::noinline]] void* grow(std::size_t bytes, std::size_t align) {
    while (current_ < blocks_.size()) {
      const Block& block = blocks_[current_];
      const std::size_t at = (used_ + align - 1) & ~(align - 1);
      if (at + bytes <= block.size) {
        used_ = at + bytes;
        return block.data.get() + at;
      }
      if (current_ + 1 == blocks_.size()) break;
      ++current_;
      used_ = 0;
    }
    const std::size_t last = blocks_.empty() ? 0 : blocks_.back().size;
    const std::size_t size = std::max({firstBlock_, 2 * last, bytes + 64});
    Block block;
    block.data.reset(static_cast<std::byte*>(::operator new[](size, std::align_val_t{64})));
    block.size = size;
    blocks_.push_back(std::move(block));
    current_ = blocks_.size() - 1;
    used_ = bytes;
    return blocks_.back().data.get();
  }
  struct AlignedDelete {
    void operator()(std::byte* p) const { ::operator delete[](p, std::align_val_t{64}); }
  };
  struct Block {
    std::unique_ptr<std::byte[], AlignedDelete> data;
    std::size_t size = 0;
  };
  std::size_t firstBlock_;
  std::vector<Block> blocks_;
  std::size_t current_ = 0;
  std::size_t used_ = 0;
};

}  // namespace apriori::mining
