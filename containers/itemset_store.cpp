/*
 * Keeps one bucket of heap copies per itemset size and gathers the slots of removed entries into a
 * single gap instead of closing each hole. Inserting appends to the bucket and records whether its
 * live entries still ascend; removal has find() locate the slot, stretches the gap over it and
 * frees the copy. The gap bounds and order flags sit in arrays parallel to the buckets, and walks
 * must step over the gap because its slots hold stale pointers.
 */
#include "containers/itemset_store.h"

#include <memory>
#include <utility>

namespace apriori::containers {

ItemsetStore::~ItemsetStore() { clear(); }

bool ItemsetStore::insert(const Itemset& itemset) {
  // The arrays grow separately and buckets last, so a level that passes remove()'s test against
  // buckets.size() has its gap and order entries too.
  const int level = itemset.size();
  while (level >= gapStart.size()) gapStart.add(0);
  while (level >= gapLength.size()) gapLength.add(0);
  while (level >= ascending.size()) ascending.add(1);
  while (level >= buckets.size()) buckets.add(ItemsetBucket());
  const Itemset* last = lastLive(level);
  if (last == nullptr) {
    ascending.at(level) = 1;
  } else if (!lexicographicLess(*last, itemset)) {
    // An equal itemset also clears the flag, since it breaks strict order. It stays 0 until an
    // insert finds the level without a live entry.
    ascending.at(level) = 0;
  }
  // Held by a unique_ptr until the bucket has taken it, so a failed add leaks nothing.
  auto copy = std::make_unique<Itemset>(itemset);
  buckets.at(level).add(copy.get());
  copy.release();
  return true;
}

bool ItemsetStore::remove(const Itemset& itemset) {
  const int level = itemset.size();
  if (level >= buckets.size()) return false;
  ItemsetBucket& bucket = buckets.at(level);
  int& start = gapStart.at(level);
  int& length = gapLength.at(level);
  const int end = start + length;
  const int found = find(level, itemset);
  if (found < 0) return false;
  Itemset* stored = bucket.at(found);
  if (length == 0) {
    start = found;
  } else if (found < start) {
    // The entries between it and the gap move up against the gap's end.
    for (int i = start - 1; i > found; --i) bucket.at(i + length) = bucket.at(i);
    // With the gap at [5, 7) and a match in slot 2, slots 4 and 3 move to 6 and 5, and the gap
    // becomes [2, 5).
    start = found;
  } else {
    // The entries between the gap and it move down to the gap's start.
    for (int i = end; i < found; ++i) bucket.at(i - length) = bucket.at(i);
    // With the gap at [2, 4) and a match in slot 6, slots 4 and 5 move to 2 and 3, and the gap
    // becomes [4, 7). A match right at the gap's end moves nothing.
    start += found - end;
  }
  ++length;
  delete stored;
  // Keeps the freed slots fewer than the live entries, so memory stays bounded.
  if (length > bucket.size() - length) closeGap(level);
  return true;
}

bool lexicographicLess(const Itemset& a, const Itemset& b) {
  const int n = a.size() < b.size() ? a.size() : b.size();
  for (int i = 0; i < n; ++i) {
    if (a.at(i) != b.at(i)) return a.at(i) < b.at(i);
  }
  return a.size() < b.size();
}

const Itemset* ItemsetStore::lastLive(int level) const {
  const ItemsetBucket& bucket = buckets.at(level);
  const int start = gapStart.at(level);
  const int end = start + gapLength.at(level);
  if (end < bucket.size()) return bucket.at(bucket.size() - 1);
  if (start > 0) return bucket.at(start - 1);
  return nullptr;
}

namespace {

// The first slot of [low, high) whose itemset is not below `itemset`.
int lowerBound(const ItemsetBucket& bucket, int low, int high, const Itemset& itemset) {
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (lexicographicLess(*bucket.at(middle), itemset)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

}  // namespace

int ItemsetStore::find(int level, const Itemset& itemset) const {
  const ItemsetBucket& bucket = buckets.at(level);
  const int start = gapStart.at(level);
  const int end = start + gapLength.at(level);
  if (ascending.at(level) != 0) {
    // Support counting removes in bucket order: the entry right after the gap.
    if (end < bucket.size() && bucket.at(end)->equals(itemset)) return end;
    // The two live runs are bisected apart, because a probe inside the gap could follow a freed
    // pointer.
    for (const auto& [low, high] : {std::pair{0, start}, std::pair{end, bucket.size()}}) {
      const int at = lowerBound(bucket, low, high, itemset);
      if (at < high && bucket.at(at)->equals(itemset)) return at;
    }
    return -1;
  }
  for (int i = 0; i < start; ++i) {
    if (bucket.at(i)->equals(itemset)) return i;
  }
  for (int i = end; i < bucket.size(); ++i) {
    if (bucket.at(i)->equals(itemset)) return i;
  }
  return -1;
}

void ItemsetStore::closeGap(int level) {
  ItemsetBucket& bucket = buckets.at(level);
  int& start = gapStart.at(level);
  int& length = gapLength.at(level);
  // The tail slots left over after the move hold stale pointers or duplicates of moved ones, so
  // they are cut off without a delete.
  for (int i = start + length; i < bucket.size(); ++i) bucket.at(i - length) = bucket.at(i);
  for (; length > 0; --length) bucket.removeAt(bucket.size() - 1);
  start = 0;
}

void ItemsetStore::getLevel(ItemsetList& out, int level) const {
  out.clear();
  if (level >= buckets.size()) return;
  const ItemsetBucket& bucket = buckets.at(level);
  const int start = gapStart.at(level);
  const int end = start + gapLength.at(level);
  for (int i = 0; i < start; ++i) out.add(*bucket.at(i));
  for (int i = end; i < bucket.size(); ++i) out.add(*bucket.at(i));
}

void ItemsetStore::clear() {
  for (int level = buckets.size() - 1; level >= 0; --level) {
    const ItemsetBucket& bucket = buckets.at(level);
    const int start = gapStart.at(level);
    const int end = start + gapLength.at(level);
    // Gap slots are skipped because their itemsets were freed by remove() or live on in another
    // slot; deleting them would free twice.
    for (int i = bucket.size() - 1; i >= end; --i) delete bucket.at(i);
    for (int i = start - 1; i >= 0; --i) delete bucket.at(i);
  }
  buckets.clear();
  gapStart.clear();
  gapLength.clear();
  ascending.clear();
}

}  // namespace apriori::containers
