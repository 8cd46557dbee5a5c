// Itemsets and the store that files them by size (their level), so that the
// level-wise miners can take out one whole level at a time.
#pragma once

#include "containers/dynamic_array.h"

// Item numbers (matrix columns) in ascending order; the size is the level.
using Itemset = DynamicArray<int>;
// A flat list of itemsets held by value, independent of any store.
using ItemsetList = DynamicArray<Itemset>;
// The itemsets of one level inside a store, in insertion order.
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
  // Takes out and frees the first stored itemset equal to `itemset`.
  bool remove(const Itemset& itemset);
  // Replaces `out` with copies of the level's itemsets, in bucket order.
  void getLevel(ItemsetList& out, int level) const;
  // Frees every stored itemset; afterwards there are no buckets.
  void clear();

  int bucketCount() const { return buckets.size(); }

 private:
  DynamicArray<ItemsetBucket> buckets;
};
