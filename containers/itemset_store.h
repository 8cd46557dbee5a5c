// Itemsets and the store that files them by size (their level), so that the
// level-wise miners can take out one whole level at a time.
#pragma once

#include "containers/dynamic_array.h"

namespace apriori::containers {

// Item numbers (matrix columns) in ascending order; the size is the level.
using Itemset = DynamicArray<int>;
// A flat list of itemsets held by value, independent of any store.
using ItemsetList = DynamicArray<Itemset>;
// The itemsets of one level inside a store, in insertion order (inside a
// store, the slots of removed itemsets may still sit in it as one run).
using ItemsetBucket = DynamicArray<Itemset*>;

// Owns a separate heap copy of every itemset inserted; bucket b holds the
// itemsets of size b. Not copyable: the copies belong to exactly one store.
class ItemsetStore {
 public:
  ItemsetStore() = default;
  ~ItemsetStore();
  ItemsetStore(const ItemsetStore&) = delete;
  ItemsetStore& operator=(const ItemsetStore&) = delete;

  // Files a copy under its size; always true.
  bool insert(const Itemset& itemset);
  // Takes out and frees the first stored itemset equal to `itemset`. On a
  // level inserted in strictly ascending lexicographic order (as the miners
  // insert) the itemset is found by bisection, and the one right after the
  // removed ones first of all, so removing in order costs O(1) a call.
  bool remove(const Itemset& itemset);
  // Replaces `out` with copies of the level's itemsets, in bucket order.
  void getLevel(ItemsetList& out, int level) const;
  // Frees every stored itemset; afterwards there are no buckets.
  void clear();

  int bucketCount() const { return buckets.size(); }

 private:
  // Closes the gap of a bucket: the later entries move down over it.
  void closeGap(int level);
  // The slot of the first live entry of the bucket equal to `itemset`, or -1.
  int find(int level, const Itemset& itemset) const;
  // The last live entry of a bucket, or null when it has none.
  const Itemset* lastLive(int level) const;

  DynamicArray<ItemsetBucket> buckets;
  // The slots that removals freed in bucket b form one run, [gapStart[b],
  // gapStart[b] + gapLength[b]), skipped by every walk. A removal moves only
  // the entries between that run and the removed one, so removing most of a
  // level one by one in order (as support counting does) costs one walk of
  // the level, where closing each hole at once moved the rest every time.
  DynamicArray<int> gapStart;
  DynamicArray<int> gapLength;
  // 1 while the live entries of bucket b ascend strictly (lexicographically):
  // then an equal entry is unique and bisection finds it.
  DynamicArray<int> ascending;
};

// Lexicographic order of item sequences (a proper prefix comes first).
bool lexicographicLess(const Itemset& a, const Itemset& b);

}  // namespace apriori::containers
