// The depth-first search of the eclat design.
//
// A node is a prefix P with its class (sets.h): the items ranked after
// P's last item that are frequent with P, each with the set of P + x. For
// each such x in rank order the node builds the class of P + x, delivers the
// itemsets of P + x and searches below it. Items as frequent as P + x itself
// (perfect extensions) are not entries of the class: they join the perfect
// extensions S inherited from above and come back only in the output
// (combinations.h). So a node's itemsets are P + T for T in the subsets of S.
//
// Closed and maximal itemsets come out of the same search, never by listing
// every itemset first. Their classes also carry the items ranked before P's
// last item that are frequent with P (checked, never extended), so that a
// node knows every item that could be added to P + S:
// - if a checked item is in every transaction of P + x, then so is it for
//   every itemset below P + x, none of which holds it: none is closed or
//   maximal, and the whole branch is skipped;
// - otherwise P + S is closed: every item ranked after P that is in all of
//   its transactions is in S;
// - P + S is maximal when its class is empty: no item, ranked before or
//   after, is frequent together with P.
// Every closed or maximal set C is met this way at the node P with
// P + S = C, so nothing is kept but the path: no repository of found sets.
//
// Sizes: a node deeper than maxSize is never built; minSize only filters.
// Closed and maximal are decided among all frequent itemsets, then filtered
// by size.
//
// Where a node's itemsets go: into the part the walker delivers into, as
// itemsets; or, when the output is recorded for writing at offsets
// (records.h), as the node's record and byte count, unless the part is
// the one streamed as it comes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "mining/designs/eclat/combinations.h"
#include "mining/designs/eclat/records.h"
#include "mining/designs/eclat/sets.h"
#include "mining/miner.h"
#include "mining/parallel.h"

namespace apriori::mining {

// How work is handed out and the output cut (team.h).
struct TaskRules {
  bool eager = false;             // hand out at every node, idle threads or not (tests)
  std::uint64_t serialNodes = 0;  // when not 0: eager, but only after this many nodes (tests)
  bool gather = false;            // the first walk waits until every thread is there (tests)
  // The first walk goes alone at least this long before others wake, and
  // then until the work left looks longer than shareSeconds, or at most
  // aloneSeconds in all.
  double inviteSeconds = 0.5e-3;
  double shareSeconds = 5e-3;
  double aloneSeconds = 12e-3;
  Recording::Spacing spacing;    // checkpoints of recorded parts
  Recording::Storage records;    // where recorded parts keep their records
  std::uint64_t rangeBytes = 0;  // ranges the second pass writes; 0: chosen by the output's size
};

// Where a walk starts: a prefix's items and its perfect extensions.
struct Prefix {
  std::vector<int> items;    // item numbers, from the root down
  std::vector<int> perfect;  // ranks
  // marks[k]: how many of `perfect` the prefix of k items had, k = 0 .. items.size().
  std::vector<std::size_t> marks;
};

// Work handed out: children [begin, end) of `cls` below `prefix`, into `part`.
struct Handout {
  Prefix prefix;
  std::shared_ptr<const void> owner;  // keeps cls alive
  EclatClass cls;
  int begin = 0, end = 0;
  ItemsetReceiver::Part* part = nullptr;
};

// Who waits for work and what waits for a thread: read by every walker
// before each node, kept by the scheduler (team.cpp).
struct WorkCounters {
  std::atomic<int> idle{0};    // threads waiting for work
  std::atomic<int> queued{0};  // work handed out, not yet taken
};

// What every walker of one mining shares.
struct SearchShared {
  std::span<const int> itemOfRank;
  std::uint32_t minSupport = 1;
  SizeRange sizes;
  Target target = Target::all;
  FormRule rule;
  TaskRules tasks;
  ItemsetReceiver* out = nullptr;  // the caller's receiver: its stop requests, its first part
  // Whose parts the walkers cut and deliver into: `out`, or `recording`.
  ItemsetReceiver* parts = nullptr;
  Recording* recording = nullptr;
  const ItemsetSizer* sizer = nullptr;  // with `recording`
  // With `recording`, by item number: sizer->itemBytes(), itemQuoted() and
  // itemGuarded().
  std::vector<std::uint32_t> itemBytes;
  std::vector<std::uint8_t> itemQuoted;
  std::vector<std::uint8_t> itemGuarded;
  RegionErrors* errors = nullptr;
  std::vector<std::unique_ptr<Workspace>> workspaces;  // one per thread

  // Set by the scheduler (team.cpp).
  int team = 1;
  bool parallel = false;                               // work may be handed out
  std::function<void(std::unique_ptr<Handout>)> post;  // hands work out
  std::function<void()> invite;                        // wakes the other threads, once
  const WorkCounters* counters = nullptr;
  std::atomic<std::uint64_t> firstWalkNodes{0};  // nodes of the first walk so far

  // Recorded nodes are sized by `by`: the figures of items 0 .. items - 1.
  void sizeWith(const ItemsetSizer& by, int items) {
    sizer = &by;
    for (int item = 0; item < items; ++item) {
      itemBytes.push_back(by.itemBytes(item));
      itemQuoted.push_back(by.itemQuoted(item) ? 1 : 0);
      itemGuarded.push_back(by.itemGuarded(item) ? 1 : 0);
    }
  }
  bool stopped() const { return out->stopRequested() || (errors != nullptr && errors->failed()); }
  // True when a thread would take work handed out now.
  bool wantsWork() const {
    if (tasks.eager) return true;
    if (tasks.serialNodes > 0)
      return firstWalkNodes.load(std::memory_order_relaxed) >= tasks.serialNodes;
    return counters->idle.load(std::memory_order_relaxed) >
           counters->queued.load(std::memory_order_relaxed);
  }
};

// A loop over the children of one class, open on a walker's path.
struct Frame {
  const EclatClass* c = nullptr;
  std::shared_ptr<const void> owner;   // keeps *c alive for other threads; null: in the arena
  int next = 0, end = 0;               // the children not begun yet
  int begin = 0;                       // the loop's first child
  std::size_t depth = 0, perfect = 0;  // the prefix's items and perfect extensions here
  // Where the walk goes on once this loop ends, when it handed children out.
  ItemsetReceiver::Part* after = nullptr;
};

// One thread's walk through a part of the tree, delivering into *tail, which
// moves on when the walk hands work out.
class Walker {
 public:
  // `first`: the walk from the root, which wakes the other threads once it
  // has gone on alone for a while.
  Walker(SearchShared& shared, Workspace& ws, ItemsetReceiver::Part*& tail, const Prefix& from,
         bool first = false);

  // The root: the empty prefix with the items in every transaction as its
  // perfect extensions, `root` its class (kept alive by `owner`),
  // `transactions` its support; its own itemsets `withRoot`, then its
  // branches (the children after its checked entries) [begin, end).
  void root(const EclatClass& root, std::shared_ptr<const void> owner, std::uint32_t transactions,
            int begin, int end, bool withRoot);
  // The nodes of entries [begin, end) of `c`, the class of this prefix.
  void children(const EclatClass& c, int begin, int end, std::shared_ptr<const void> owner);
  // Below one branch of the root: the node `path` leads to (path[0] the
  // root's child, then each step a child's index among its parent's
  // children), its children [begin, end), and its own itemsets first when
  // `withNode`; the nodes above it are walked through, not delivered.
  void below(const EclatClass& root, std::shared_ptr<const void> owner, std::span<const int> path,
             int begin, int end, bool withNode);

 private:
  void child(const EclatClass& c, int index);
  void deliver(const EclatClass& c, std::uint32_t support);
  void record(Recording::Part& part, const EclatClass& c, const SetEntry& x,
              std::size_t perfectBefore);
  // How many perfect extensions the prefix of k items of the path had, for
  // k = 0 .. its depth.
  const std::vector<std::size_t>& pathMarks();
  // The part recorded into now, or null when the walk delivers itemsets.
  Recording::Part* recordingInto() const;
  // Byte counts of the path for a recorded node: of its first k items, and
  // of its first k perfect extensions.
  void countPath();
  // Hands part of an open loop to another thread.
  void offerWork();
  void give(std::size_t frame, int from);
  std::unique_ptr<Handout> handout(const Frame& frame, int from);
  void tick();
  // The share of the walk done so far, as if the children of every open
  // loop were alike.
  double progress() const;

  SearchShared& shared_;
  Workspace& ws_;
  ItemsetReceiver::Part*& tail_;
  CombinationOutput output_;
  std::vector<int> itemset_;             // the prefix's item numbers
  std::vector<int> perfect_;             // its perfect extensions' ranks
  std::vector<std::size_t> startMarks_;  // the prefix's, from where this walk starts
  std::vector<std::size_t> marks_;       // pathMarks()' result
  std::vector<Frame*> frames_;
  struct Count {
    std::uint64_t bytes = 0;
    std::size_t quoted = 0;
  };
  Count counted(const Count& before, int item) const;
  std::vector<Count> itemCounts_, perfectCounts_;
  bool first_ = false;
  // below(): the path, and the last node's children and own itemsets.
  std::span<const int> steps_;
  int stepsBegin_ = 0, stepsEnd_ = 0;
  bool stepsNode_ = false;
  std::uint32_t sinceClock_ = 0;
  std::chrono::steady_clock::time_point start_, invite_;
};

}  // namespace apriori::mining
