// The transaction sets of the eclat design and how a node's sets are built
// from its parent's.
//
// A node of the search is a prefix P; its class holds one entry per item x
// that may extend it, with the set of P + x in one of three forms, the same
// for every entry of the class:
// - bitsets: one bit per transaction (N / 64 words); a child's set is an AND;
// - tid lists: the ascending ids of the transactions; a child's sets are
//   built by occurrence deliver, one scan of the rows of P + x that counts
//   (and then fills) every extension at once, instead of one merge per pair;
// - diffsets: the ids of the transactions of P that do NOT hold x, so that
//   support(P + x) = support(P) - |d(P + x)|; below, d(P + x + y) =
//   d(P + y) - d(P + x). Deep in dense data these are a few ids each.
//
// How a class chooses (EclatForm::automatic; chooseForm below): by the work
// of building the classes of its children in each form, for a class of m
// entries whose sets hold T ids in all (D ids of difference from the
// class's own set), N / 64 = W words a bitset, rows of L frequent items:
//   bitsets   m^2 / 2 ANDs of W words:          m^2 W / 2
//   tid lists one scan of each entry's rows:    T L c
//   diffsets  each pair merges two diffsets:    m D c
// where c = FormRule::idCost is the cost of one id of a merge or a scan in
// words of an AND (measured: docs/eclat.md). Bitsets win on dense data and
// narrow classes, tid lists on sparse data (above all at the root, where
// occurrence deliver counts every pair from the rows in one pass), diffsets
// deep in dense data of many transactions, where the sets differ from their
// parent's by a few ids. A class of diffsets keeps them: its children only
// shrink (and its own set is not at hand to build another form).
//
// Memory: every set lives in the Arena of the thread that built it, freed in
// the reverse order, so a search holds the classes of its current path only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <vector>

enum class EclatForm : std::uint8_t { automatic, bitsets, tidLists, diffsets };

// What one id of a merge or a row scan costs, in words of an AND.
inline constexpr std::uint32_t kIdCost = 8;

// How classes choose their form.
struct FormRule {
  EclatForm force = EclatForm::automatic;  // other than automatic: every class takes it
  std::uint32_t idCost = kIdCost;
  double rowLength = 1;  // L: the frequent items of an average row
};

// Stack-ordered memory: allocations are released back to a mark, newest
// first. Blocks are kept for reuse, so a search allocates from the heap only
// while it goes deeper than before.
class Arena {
 public:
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
  std::size_t bytes() const;

 private:
  void* grow(std::size_t bytes, std::size_t align);
  struct AlignedDelete {
    void operator()(std::byte* p) const { ::operator delete[](p, std::align_val_t{64}); }
  };
  struct Block {
    std::unique_ptr<std::byte[], AlignedDelete> data;
    std::size_t size = 0;
  };
  std::vector<Block> blocks_;
  std::size_t current_ = 0;
  std::size_t used_ = 0;
};

// One extension x of a prefix P: the set of P + x and its support.
struct SetEntry {
  const void* set = nullptr;  // std::uint64_t words of a bitset, or std::uint32_t ids
  std::uint32_t size = 0;     // ids of a tid list or diffset
  std::uint32_t support = 0;
  int rank = 0;  // the item's place in ascending order of support
  const std::uint64_t* bits() const { return static_cast<const std::uint64_t*>(set); }
  const std::uint32_t* tids() const { return static_cast<const std::uint32_t*>(set); }
};

// The extensions of one prefix, in ascending rank. Entries before
// firstExtension are items ranked before the prefix's last item: they are
// not searched, only checked (closed and maximal targets, see eclat_search.h).
struct EclatClass {
  EclatForm form = EclatForm::bitsets;
  const SetEntry* entries = nullptr;
  int count = 0;
  int firstExtension = 0;
};

// The rows and sizes the builders need.
struct SetSpace {
  int numTransactions = 0;
  std::size_t words = 0;                  // of a bitset
  std::span<const std::size_t> rowStart;  // row t is rowRanks[rowStart[t], rowStart[t + 1])
  std::span<const int> rowRanks;          // each row's item ranks, ascending
  int numRanks = 0;
};

// How many classes of each form were built, for reports.
struct FormCounts {
  std::uint64_t byForm[4] = {0, 0, 0, 0};
  void add(EclatForm form) { ++byForm[static_cast<int>(form)]; }
};

// Scratch of one thread: the arena and the arrays of one build.
struct Workspace {
  Arena arena;
  std::vector<int> slot;  // rank -> candidate index during a scan of rows; -1 elsewhere
  std::vector<std::uint32_t> supports;  // candidates' supports during a build
  // Counts by candidate of a tid-list class of consecutive ranks, all zero
  // between builds, and the candidates such a build met.
  std::vector<std::uint32_t> counts;
  std::vector<int> touched;
  std::vector<int> kept;
  std::vector<std::uint32_t*> idCursors;   // write positions while a scan fills tid lists
  std::vector<std::uint64_t*> bitCursors;  // the bitsets a scan fills
  std::vector<std::uint64_t> hits;         // (candidate, id) pairs a counting scan met
  std::vector<int> keptAt;                 // candidate -> its place among the kept, or -1
  FormCounts built;
  std::uint64_t nodes = 0;
  std::uint64_t tasks = 0;
  explicit Workspace(int numRanks)
      : slot(static_cast<std::size_t>(numRanks), -1),
        counts(static_cast<std::size_t>(numRanks), 0) {}
};

// The form of a child class of `m` entries whose sets hold `tids` ids in all
// and differ from the child's own set by `diffs` ids, built from a class of
// form `parent`.
EclatForm chooseForm(EclatForm parent, const FormRule& rule, std::size_t m, std::uint64_t tids,
                     std::uint64_t diffs, std::size_t words);

// What a child node needs of its parent's class.
struct ChildRequest {
  const EclatClass* parent = nullptr;
  int index = 0;            // the extension x whose node P + x is built
  bool withChecks = false;  // also intersect the entries before `index` (closed, maximal)
  std::uint32_t minSupport = 1;
  FormRule rule;
};

// Builds the class of P + x in ws.arena: every other candidate's support
// with P + x; infrequent ones are dropped, those with the support of P + x
// are perfect extensions (their ranks appended to `perfect`, not entries).
// Returns false when an entry before `index` is perfect: then no itemset of
// this node's subtree is closed or maximal (the caller skips it).
bool buildChild(const SetSpace& space, const ChildRequest& request, Workspace& ws,
                EclatClass& child, std::vector<int>& perfect);

// The form the root takes for `count` items of `tids` ids in all.
EclatForm rootForm(const FormRule& rule, std::size_t count, std::uint64_t tids, std::size_t words);

// The root class: items `ranks` (ascending) whose tid lists are
// tids[tidStart[r], tidStart[r + 1]), in `form`. Tid lists are used in
// place; the other forms are built in `arena`.
EclatClass buildRoot(const SetSpace& space, std::span<const std::size_t> tidStart,
                     std::span<const std::uint32_t> tids, std::span<const int> ranks,
                     EclatForm form, Arena& arena);
