// The depth-first search of the eclat design.
//
// A node is a prefix P with its class (eclat_sets.h): the items ranked after
// P's last item that are frequent with P, each with the set of P + x. For
// each such x in rank order the node builds the class of P + x, delivers the
// itemsets of P + x and searches below it. Items as frequent as P + x itself
// (perfect extensions) are not entries of the class: they join the perfect
// extensions S inherited from above and come back only in the output
// (eclat_output.h). So a node's itemsets are P + T for T in the subsets of S.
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
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "mining/designs/eclat_output.h"
#include "mining/designs/eclat_sets.h"
#include "mining/miner.h"
#include "mining/parallel.h"

// How work is handed out (eclat_tasks.h).
struct TaskRules {
  bool eager = false;             // at every node, not only when a thread is idle (tests)
  double serialSeconds = 1e-3;    // one thread walks alone this long before others join
  std::uint64_t serialNodes = 0;  // or, when not 0, this many nodes (tests)
};

// Where a task starts: a prefix's items and its perfect extensions.
struct Prefix {
  std::vector<int> items;    // item numbers, from the root down
  std::vector<int> perfect;  // ranks
};

// Work handed out: children [begin, end) of `cls` below `prefix`, into `part`.
struct Handout {
  Prefix prefix;
  std::shared_ptr<const void> owner;  // keeps cls alive
  EclatClass cls;
  int begin = 0, end = 0;
  ItemsetReceiver::Part* part = nullptr;
};

// What every walker of one mining shares.
struct SearchShared {
  std::span<const int> itemOfRank;
  std::uint32_t minSupport = 1;
  SizeRange sizes;
  Target target = Target::all;
  FormRule rule;
  TaskRules tasks;
  bool parallel = false;
  int team = 1;
  // The walk of the first thread alone: until `deadline` (or `nodesLeft`
  // nodes), then everything left goes to `handedOver`.
  bool alone = false;
  std::chrono::steady_clock::time_point deadline;
  std::uint64_t nodesLeft = 0;
  std::vector<std::unique_ptr<Handout>> handedOver;
  std::atomic<int> busy{0};     // walkers at work
  std::atomic<int> pending{0};  // work handed out that no thread has taken yet
  ItemsetReceiver* out = nullptr;
  RegionErrors* errors = nullptr;
  std::vector<std::unique_ptr<Workspace>> workspaces;  // one per thread

  bool stopped() const { return out->stopRequested() || (errors != nullptr && errors->failed()); }
  // True when a thread would take work handed out now.
  bool wantsWork() const {
    return tasks.eager ||
           team - busy.load(std::memory_order_relaxed) - pending.load(std::memory_order_relaxed) >
               0;
  }
};

// A loop over the children of one class, open on a walker's path.
struct Frame {
  const EclatClass* c = nullptr;
  std::shared_ptr<const void> owner;   // keeps *c alive for other threads; null: in the arena
  int next = 0, end = 0;               // the children not begun yet
  std::size_t depth = 0, perfect = 0;  // the prefix's items and perfect extensions here
  // Where the walk goes on once this loop ends, when it handed children out.
  ItemsetReceiver::Part* after = nullptr;
};

// One thread's walk through a part of the tree, delivering into *tail, which
// moves on when the walk hands work out.
class Walker {
 public:
  Walker(SearchShared& shared, Workspace& ws, ItemsetReceiver::Part*& tail, const Prefix& from);

  // The root: the empty prefix with the items in every transaction as its
  // perfect extensions, `root` its class (kept alive by `owner`),
  // `transactions` its support.
  void root(const EclatClass& root, std::shared_ptr<const void> owner, std::uint32_t transactions);
  // The nodes of entries [begin, end) of `c`, the class of this prefix.
  void children(const EclatClass& c, int begin, int end, std::shared_ptr<const void> owner);

 private:
  void child(const EclatClass& c, int index);
  void deliver(const EclatClass& c, std::uint32_t support);
  // Hands part of an open loop to another thread (eclat_tasks.cpp).
  void offerWork();
  void give(std::size_t frame, int from);
  // The walk alone is over when its time is: true once everything not begun
  // is handed over, every open loop ended (eclat_tasks.cpp).
  bool timeToHandOver();
  void handOverAll();
  std::unique_ptr<Handout> handout(const Frame& frame, int from);

  SearchShared& shared_;
  Workspace& ws_;
  ItemsetReceiver::Part*& tail_;
  CombinationOutput output_;
  std::vector<int> itemset_;  // the prefix's item numbers
  std::vector<int> perfect_;  // its perfect extensions' ranks
  std::vector<Frame*> frames_;
  std::uint32_t sinceClock_ = 0;
};
