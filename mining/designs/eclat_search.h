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

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "mining/designs/eclat_output.h"
#include "mining/designs/eclat_sets.h"
#include "mining/miner.h"
#include "mining/parallel.h"

// How tasks are made (eclat_tasks.h says how they are used).
struct TaskRules {
  int depth = 3;                                // nodes of a shorter prefix may hand children out
  std::uint64_t work = std::uint64_t{1} << 20;  // estimated work of a task; 0: every child one
};

// What every walker of one mining shares.
struct SearchShared {
  SetSpace space;
  std::span<const int> itemOfRank;
  std::uint32_t minSupport = 1;
  SizeRange sizes;
  Target target = Target::all;
  FormRule rule;
  TaskRules tasks;
  bool parallel = false;
  ItemsetReceiver* out = nullptr;
  RegionErrors* errors = nullptr;
  std::vector<std::unique_ptr<Workspace>> workspaces;  // one per thread

  bool stopped() const { return out->stopRequested() || (errors != nullptr && errors->failed()); }
};

// Where a task starts: a prefix's items and its perfect extensions.
struct Prefix {
  std::vector<int> items;    // item numbers, from the root down
  std::vector<int> perfect;  // ranks
};

// One thread's walk through a part of the tree, delivering into *tail, which
// it moves on when it hands a range of nodes to tasks.
class Walker {
 public:
  Walker(SearchShared& shared, Workspace& ws, ItemsetReceiver::Part*& tail, const Prefix& from);

  // The root: the empty prefix with the items in every transaction as its
  // perfect extensions, `root` its class, `transactions` its support.
  void root(const EclatClass& root, std::uint32_t transactions);
  // The nodes of entries [begin, end) of `c`, the class of this prefix.
  void children(const EclatClass& c, int begin, int end);

  Prefix snapshot() const { return {itemset_, perfect_}; }
  SearchShared& shared() { return shared_; }
  ItemsetReceiver::Part*& tail() { return tail_; }

 private:
  void child(const EclatClass& c, int index);
  void expand(const EclatClass& c);
  void deliver(const EclatClass& c, std::uint32_t support);

  SearchShared& shared_;
  Workspace& ws_;
  ItemsetReceiver::Part*& tail_;
  CombinationOutput output_;
  std::vector<int> itemset_;  // the prefix's item numbers
  std::vector<int> perfect_;  // its perfect extensions' ranks
};
