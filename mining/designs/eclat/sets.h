// The transaction sets of the eclat design and how a node's sets are built
// from its parent's.
//
// A node of the search is a prefix P; its class holds one entry per item x
// that may extend it, with the set of P + x in one of three forms, the same
// for every entry of the class:
// - bitsets: one bit per row of the class's numbering; a child's set is an AND;
// - tid lists: the ascending ids of the rows; the class also holds its own
//   rows (a conditional database): for each row of P, the positions of the
//   entries in it. A child's sets are built by occurrence deliver, one scan
//   of the rows of P + x that counts (then fills) every candidate at once,
//   instead of one merge per pair; its rows are those of P + x, restricted to
//   its entries and numbered anew from 0, so deeper scans read short rows
//   that lie together, and the sets below them use that smaller numbering;
// - diffsets: the rows of P that do NOT hold x, so that support(P + x) =
//   support(P) - |d(P + x)|; below, d(P + x + y) = d(P + y) - d(P + x). Deep
//   in dense data these are a few ids each.
// The root's numbering is the transactions'; its rows are the data's.
//
// How a class chooses (EclatForm::automatic; chooseForm below): by the work
// of building its children's classes in each form. A class of m entries
// whose sets hold T ids in all (D ids of difference from the class's own
// set), bitsets of W words, rows of L entries on average costs
//   bitsets   m(m-1)/2 ANDs of W words:            m(m-1)/2 W
//   tid lists a scan of each entry's rows:         T L c
//   diffsets  each pair merges two diffsets:       (m-1) D c
// where c = FormRule::idCost = 16 is the cost of one id of a merge or a scan
// in words of an AND (measured: docs/eclat.md). Built from tid lists, bitsets
// also cost their clearing (m W), and diffsets are not taken: they would list
// the complement of every set first (m s ids, against m s / 64 words).
// Bitsets win on dense data and narrow classes, tid lists on sparse data
// (above all at the root, where occurrence deliver counts every pair from the
// rows in one pass), diffsets deep in dense data of many rows, where sets
// differ from their parent's by a few ids. A class of diffsets keeps them:
// its children only shrink (and its own set is not at hand for another form).
//
// Memory: every set lives in the Arena of the thread that built it, freed in
// the reverse order, so a search holds the classes of its current path only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "mining/designs/eclat/arena.h"

namespace apriori::mining {

enum class EclatForm : std::uint8_t { automatic, bitsets, tidLists, diffsets };

// "bitsets", "tid lists", "diffsets" ("automatic").
const char* formName(EclatForm form);

// What one id of a merge or a row scan costs, in words of an AND.
inline constexpr std::uint32_t kIdCost = 16;

// How classes choose their form.
struct FormRule {
  EclatForm force = EclatForm::automatic;  // other than automatic: every class takes it
  EclatForm root = EclatForm::automatic;   // other than automatic: the root takes it
  std::uint32_t idCost = kIdCost;
  double rowLength = 1;  // the root's L: the frequent items of an average transaction
};

// What the rule weighs of a class about to be built.
struct ClassShape {
  std::size_t entries = 0;  // m
  std::uint64_t tids = 0;   // T
  std::uint64_t diffs = 0;  // D
  std::size_t words = 0;    // W, in the class's numbering
  double rowLength = 1;     // L of its rows, were it tid lists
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
// not searched, only checked (closed and maximal targets, see walker.h).
struct EclatClass {
  EclatForm form = EclatForm::bitsets;
  const SetEntry* entries = nullptr;
  int count = 0;
  int firstExtension = 0;
  std::size_t words = 0;  // bitsets: words of a set
  // Tid lists: row r holds items rowItems[rowStart[r], rowStart[r + 1]),
  // descending (layout.h says why); item v stands for entry v - base
  // (other items are not entries).
  std::size_t rows = 0;
  const std::size_t* rowStart = nullptr;
  const int* rowItems = nullptr;
  int base = 0;
  // The root's tid lists: the support of every pair of entries a < b at
  // a (2 count - a - 1) / 2 + (b - a - 1), when they were counted.
  const std::uint32_t* pairCounts = nullptr;
  // The root's tid lists: entry j's list lies at [listStart[j], listStart[j + 1])
  // of the data's (the stretch a child's set of P + j may fill, at most).
  const std::size_t* listStart = nullptr;
};

// How many classes of each form were built, for reports.
struct FormCounts {
  std::uint64_t byForm[4] = {0, 0, 0, 0};
  void add(EclatForm form) { ++byForm[static_cast<int>(form)]; }
};

// Scratch of one thread: the arena and the arrays of one build. On cache
// lines of its own: the threads' workspaces are allocated one after another,
// and one thread's counters must not share a line with the next one's arena
// pointer (both are written at every node).
struct alignas(64) Workspace {
  Arena arena;
  std::vector<std::uint32_t> supports;  // candidates' supports during a build
  // A scan's counts by candidate (all zero between builds) and the
  // candidates it met.
  std::vector<std::uint32_t> counts;
  std::vector<int> touched;
  std::vector<int> kept;
  std::vector<int> keptAt;                // candidate -> its place among the kept, or -1
  std::vector<std::uint64_t> hits;        // (candidate, row) pairs a counting scan met
  std::vector<std::uint32_t> buckets;     // the root's children: each candidate's rows
  std::vector<std::uint32_t*> idCursors;  // write positions while tid lists are filled
  FormCounts built;
  std::uint64_t nodes = 0;
  std::uint64_t tasks = 0;
  double busySeconds = 0;  // CPU time of this thread's walks
  explicit Workspace(int numRanks) : counts(static_cast<std::size_t>(numRanks), 0) {}
};

// At most this many (candidate, row) pairs are kept from a counting scan of
// tid lists; beyond, the rows are scanned a second time to fill the sets.
inline constexpr std::size_t kMaxHits = std::size_t{1} << 21;

// The form of a class of `shape` built from a class of form `parent`.
EclatForm chooseForm(EclatForm parent, const FormRule& rule, const ClassShape& shape);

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
bool buildChild(const ChildRequest& request, Workspace& ws, EclatClass& child,
                std::vector<int>& perfect);

// Entries [from, count) of `c` with their sets (and rows) in memory of their
// own, as `copy`; what it returns keeps that memory.
std::shared_ptr<const void> copyClass(const EclatClass& c, int from, EclatClass& copy);

// The form the root takes for `count` items of `tids` ids in all.
EclatForm rootForm(const FormRule& rule, std::size_t count, std::uint64_t tids, std::size_t words);

// What the builders of classes share (sets.cpp for bitsets and diffsets,
// occurrence.cpp for tid lists).
namespace eclat_build {

// Sorts candidates by their supports in ws.supports: the frequent ones into
// ws.kept, those as frequent as the node into `perfect`. take() is false
// when a checked one (before `index`) is perfect.
class Sorter {
 public:
  Sorter(const EclatClass& parent, int index, std::uint32_t support, std::uint32_t minSupport,
         Workspace& ws, std::vector<int>& perfect)
      : parent_(parent),
        index_(index),
        support_(support),
        minSupport_(minSupport),
        ws_(ws),
        perfect_(perfect),
        perfectMark_(perfect.size()) {
    ws.kept.clear();
  }
  bool take(int j) {
    const std::uint32_t s = ws_.supports[static_cast<std::size_t>(j)];
    if (s < minSupport_) return true;
    if (s == support_) {
      if (j < index_) {
        perfect_.resize(perfectMark_);
        return false;
      }
      perfect_.push_back(parent_.entries[j].rank);
      return true;
    }
    ws_.kept.push_back(j);
    keptChecks += j < index_;
    tids += s;
    return true;
  }
  // Every candidate in [begin, count) but the index.
  bool takeRange(int begin) {
    for (int j = begin; j < parent_.count; ++j) {
      if (j != index_ && !take(j)) return false;
    }
    return true;
  }

  int keptChecks = 0;      // kept entries ranked before the extension
  std::uint64_t tids = 0;  // ids in the kept sets

 private:
  const EclatClass& parent_;
  int index_;
  std::uint32_t support_, minSupport_;
  Workspace& ws_;
  std::vector<int>& perfect_;
  std::size_t perfectMark_;
};

// The rows of a tid-list class from its m entries' lists (ids below
// `rows`, `ids` in all): each row's entries, descending, in `arena`.
void rowsOfLists(const SetEntry* entries, std::size_t m, std::size_t rows, std::size_t ids,
                 Arena& arena, EclatClass& child);

bool fromBitsets(const ChildRequest& rq, int begin, Workspace& ws, EclatClass& child,
                 std::vector<int>& perfect);
bool fromTidLists(const ChildRequest& rq, int begin, Workspace& ws, EclatClass& child,
                  std::vector<int>& perfect);
bool fromDiffsets(const ChildRequest& rq, int begin, Workspace& ws, EclatClass& child,
                  std::vector<int>& perfect);

}  // namespace eclat_build

}  // namespace apriori::mining
