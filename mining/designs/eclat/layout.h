// The vertical layout the eclat design starts from, and the root it builds
// from it for each mining.
//
// The layout, built from the transactions on any number of threads: items
// ranked by ascending support (ties by item number), each row's ranks, each
// rank's tid list.
//
// Rows hold their ranks in DESCENDING order. A class's candidates for x are
// the ranks above x, so a scan of a row starts at its first item and stops
// at x, with no search for where the candidates begin; the ranks that cannot
// be frequent (the lowest) lie at the end of every row, after x, and are
// never read.
//
// The layout is a counting sort in both directions, with no comparison of
// items: the tid lists are filled row by row (so each is ascending), then
// the rows from the tid lists, rank by rank. With several threads the rows
// are cut into chunks of about the same number of items; each chunk counts
// its items, then writes its part of every tid list and of the rows, so the
// result is the same, bit for bit, for any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "data/transaction_list.h"
#include "mining/designs/eclat/sets.h"

namespace apriori::mining {

// Leaves the elements a vector grows by uninitialized: the layout writes
// every one itself, and the memory is first touched by the thread that
// writes it (no serial pass that clears hundreds of megabytes first).
template <class T>
struct Uninitialized : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = Uninitialized<U>;
  };
  Uninitialized() = default;
  template <class U>
  Uninitialized(const Uninitialized<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
template <class T>
using LayoutArray = std::vector<T, Uninitialized<T>>;

struct EclatLayout {
  std::vector<int> itemOfRank;
  LayoutArray<std::size_t> rowStart;  // row t: rowRanks[rowStart[t], rowStart[t + 1])
  LayoutArray<int> rowRanks;          // each row's ranks, descending
  std::vector<std::size_t> tidStart;  // rank r: tids[tidStart[r], tidStart[r + 1])
  LayoutArray<std::uint32_t> tids;    // each rank's rows, ascending
};

// Work of fewer steps than this (items in all, for the layout) runs on one
// thread, with no region. A process's first regions are slow to start on a
// busy machine (its new threads wait for a core: 6 to 10 ms each for the
// first three, measured with 4 threads beside other sessions' builds), and
// one thread lays out 4 million items in about 25 ms.
inline constexpr std::size_t kParallelCells = std::size_t{1} << 22;

// Throws std::bad_alloc (from any thread) when it does not fit. Threads from
// `parallelCells` items up (tests lower it).
EclatLayout buildEclatLayout(const data::TransactionList& data, int threads,
                             std::size_t parallelCells = kParallelCells);

// What the search starts from, built at mine() once the support is known:
// the root class (the frequent items in the form the rule chose) and, for a
// tid-list root of few items, the support of every pair. Both take the
// mining's threads from kParallelCells steps of work up; their results are
// the same for any number of threads.

// The transactions as the root sees them.
struct RootData {
  int numTransactions = 0;
  std::span<const std::size_t> rowStart;  // row t: rowRanks[rowStart[t], rowStart[t + 1])
  std::span<const int> rowRanks;          // each row's item ranks, descending
  std::span<const std::size_t> tidStart;  // rank r: tids[tidStart[r], tidStart[r + 1])
  std::span<const std::uint32_t> tids;
};

// Pairs of root entries counted in one pass when there are at most this many
// (16 MB of counts).
inline constexpr std::size_t kMaxPairCounts = std::size_t{1} << 22;

// The support of every pair of ranks in [first, end): the triangle
// EclatClass::pairCounts reads. One thread counts them in one pass over the
// rows; several split the triangle by its lower rank, each rank's pairs
// counted from its own rows (every count written by one thread).
std::vector<std::uint32_t> countPairs(const RootData& data, int first, int end, int threads = 1,
                                      std::size_t parallelCells = kParallelCells);

// The root class: the items of ranks [first, end) in `form`. Tid lists and
// rows are used in place; the other forms are built in `arena`, on
// `threads` threads.
EclatClass buildRoot(const RootData& data, int first, int end, EclatForm form, Arena& arena,
                     int threads = 1, std::size_t parallelCells = kParallelCells);

// The root a search starts from: the frequent ranks [first, full) below the
// items in every row, in `form`.
struct RootChoice {
  int first = 0;
  int full = 0;
  EclatForm form = EclatForm::automatic;
  FormRule rule;
  bool pairs = false;  // the pairs of a tid-list root counted in one pass
};

// The root of `ranks` ranks at `minSupport` (at least 1): its form by `rule`
// (whose rowLength it sets), and with `rootPairs` whether a tid-list root's
// pairs are few enough to count in one pass.
RootChoice chooseRoot(const RootData& data, int ranks, std::size_t minSupport, FormRule rule,
                      bool rootPairs);

}  // namespace apriori::mining
