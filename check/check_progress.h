// How far a check has come, for a progress line on another thread: the file
// readers and the checker store into it (relaxed atomics, at most once per
// chunk read or per item walked), the display reads it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace apriori::check {

class CheckProgress {
 public:
  enum class Stage : int {
    reading,    // the result file
    preparing,  // sorting what was read, or enumerating the frequent itemsets (rules)
    counting,   // the items and the pairs, from the rows
    walking,    // the reported itemsets, one item's subtree after another
    searching,  // closed, maximal or sized targets; the completeness of rules
  };

  void stage(Stage stage) {
    done_.store(0, std::memory_order_relaxed);
    of_.store(0, std::memory_order_relaxed);
    stage_.store(static_cast<int>(stage), std::memory_order_relaxed);
  }
  // `done` of `of` steps of the stage.
  void steps(std::uint64_t done, std::uint64_t of) {
    of_.store(of, std::memory_order_relaxed);
    done_.store(done, std::memory_order_relaxed);
  }
  // The bytes read so far, which the readers add to.
  std::atomic<std::uint64_t>& bytesRead() { return bytes_; }

  // "reading: 41.0 MB", "walking: 1,234 of 323,586 items (0%)".
  std::string detail() const;

 private:
  std::atomic<int> stage_{0};
  std::atomic<std::uint64_t> bytes_{0};
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> of_{0};
};

}  // namespace apriori::check
