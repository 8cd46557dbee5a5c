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
#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

  bool stopRequested() const {
    return stop_.load(std::memory_order_relaxed) || (flag_ != nullptr && *flag_ != 0);
  }
  // Asks the design to stop (an output that can no longer be written).
  void requestStop() { stop_.store(true, std::memory_order_relaxed); }
  // Also stop once `flag` is set: a signal handler's flag (Ctrl-C), read
  // where the design polls, so that no thread has to watch it.
  void stopWhen(const volatile std::sig_atomic_t* flag) { flag_ = flag; }

 private:
  std::atomic<bool> stop_{false};
  const volatile std::sig_atomic_t* flag_ = nullptr;
};
