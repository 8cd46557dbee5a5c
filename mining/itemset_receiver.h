// Where a mining delivers its itemsets, as it finds them.
//
// The output is a sequence of parts in a fixed order. A design starts with
// first(); it may split a part into further parts placed right after it and
// hand each to a thread. What a receiver writes depends only on which itemsets
// went into which part, in which order, never on timing: a design that splits
// its work the same way for any thread count writes the same bytes on any.
//
// Rules for designs:
// - a part is filled by one thread at a time; different parts may be filled
//   at the same time; split() and close() may be called from any thread;
// - item numbers are those of the data the design was prepared from, and the
//   items of an itemset go out in the order given (a design chooses it);
// - every part is closed before mine() returns, the first one included;
// - stopRequested() is polled between units of work of a few milliseconds at
//   most; once it is true the design closes its parts and returns early (the
//   caller then knows the output is incomplete and says so).
//
// A receiver whose destination takes bytes at any offset (a regular file)
// also offers offsets(): a design may then count the bytes of what it will
// deliver first, and later deliver each range of the output into a region
// that is written at its own offset, on any thread (OffsetOutput below).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace apriori::mining {

class OffsetOutput;

class ItemsetReceiver {
 public:
  class Part {
   public:
    virtual void add(std::span<const int> items, std::int64_t support) = 0;

   protected:
    ~Part() = default;
  };

  virtual ~ItemsetReceiver() = default;

  // The part that starts the output.
  virtual Part& first() = 0;
  // `n` new empty parts, in order, placed right after `at` and before
  // whatever followed `at`. `at` may still receive itemsets afterwards; they
  // go before the new parts.
  virtual std::vector<Part*> split(Part& at, std::size_t n) = 0;
  // Nothing more goes into `part`; its itemsets may now be written.
  virtual void close(Part& part) = 0;
  // The receiver's offset writing, when its destination allows it.
  virtual OffsetOutput* offsets() { return nullptr; }

  bool stopRequested() const {
    return stop_.load(std::memory_order_relaxed) ||
           (flag_ != nullptr && flag_->load(std::memory_order_relaxed) != 0);
  }
  // Asks the design to stop (an output that can no longer be written).
  void requestStop() { stop_.store(true, std::memory_order_relaxed); }
  // Also stop once `flag` is set: a signal handler's flag (Ctrl-C), read
  // where the design polls, so that no thread has to watch it.
  void stopWhen(const std::atomic<int>* flag) { flag_ = flag; }

 private:
  std::atomic<bool> stop_{false};
  const std::atomic<int>* flag_ = nullptr;
};

// Itemsets of one support: a prefix P with every subset T of the extensions
// E added (P + T, T = {} included), those of sizes in [minSize, maxSize], the
// items of T in the order of E. The byte counts are sums of
// ItemsetSizer::itemBytes.
struct ItemsetGroup {
  std::size_t prefixItems = 0;
  std::uint64_t prefixBytes = 0;
  std::size_t prefixQuoted = 0;  // items of P for which itemQuoted()
  bool firstGuarded = false;     // itemGuarded() of P's first item
  std::size_t extensions = 0;
  std::uint64_t extensionBytes = 0;
  std::size_t extensionsQuoted = 0;
  // With an empty P, the first item of a line is one of E's: the items of
  // E, in their order, are needed then (and only then).
  std::span<const int> extensionItems;
  std::int64_t support = 0;
  std::size_t minSize = 1;
  std::size_t maxSize = std::numeric_limits<std::size_t>::max();
};

// The exact length of what a receiver writes, without writing it. May be
// used from any number of threads at once.
class ItemsetSizer {
 public:
  // What one item adds to a line that holds it.
  virtual std::uint32_t itemBytes(int item) const = 0;
  // True when a line that holds the item takes quotes around its items.
  virtual bool itemQuoted(int item) const = 0;
  // True when a line whose first item it is takes more (csv's guard).
  virtual bool itemGuarded(int item) const = 0;
  // The bytes of every line of the group; the largest std::uint64_t when
  // they do not fit in one.
  virtual std::uint64_t groupBytes(const ItemsetGroup& group) const = 0;

 protected:
  ~ItemsetSizer() = default;
};

// Writing at offsets. The design counts its output with sizer(); once the
// receiver's first() part is closed (its bytes start the output), it calls
// reserve() with the bytes of everything that follows, then delivers each
// range of them into a region() at the range's offset (from the end of
// first()'s bytes), from any thread, one thread per region at a time, and
// ends each with endRegion(). A region must receive exactly the bytes it
// was opened for; anything else is a failure that the receiver reports
// when it finishes (and the design is asked to stop).
class OffsetOutput {
 public:
  virtual const ItemsetSizer& sizer() const = 0;
  // False when the room cannot be had (a full disk): the design is asked to
  // stop, and the receiver reports why.
  virtual bool reserve(std::uint64_t bytes) = 0;
  virtual ItemsetReceiver::Part& region(std::uint64_t offset, std::uint64_t bytes) = 0;
  virtual void endRegion(ItemsetReceiver::Part& region) = 0;

 protected:
  ~OffsetOutput() = default;
};

}  // namespace apriori::mining
