#include "containers/itemset_store.h"

#include <memory>

ItemsetStore::~ItemsetStore() { clear(); }

bool ItemsetStore::insert(const Itemset& itemset) {
  const int level = itemset.size();
  while (level >= gapStart.size()) gapStart.add(0);
  while (level >= gapLength.size()) gapLength.add(0);
  while (level >= buckets.size()) buckets.add(ItemsetBucket());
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
  int found = -1;
  for (int i = 0; i < start && found < 0; ++i) {
    if (bucket.at(i)->equals(itemset)) found = i;
  }
  for (int i = end; i < bucket.size() && found < 0; ++i) {
    if (bucket.at(i)->equals(itemset)) found = i;
  }
  if (found < 0) return false;
  Itemset* stored = bucket.at(found);
  if (length == 0) {
    start = found;
  } else if (found < start) {
    // The entries between it and the gap move up against the gap's end.
    for (int i = start - 1; i > found; --i) bucket.at(i + length) = bucket.at(i);
    start = found;
  } else {
    // The entries between the gap and it move down to the gap's start.
    for (int i = end; i < found; ++i) bucket.at(i - length) = bucket.at(i);
    start += found - end;
  }
  ++length;
  delete stored;
  // Keeps the freed slots fewer than the live entries, so memory stays bounded.
  if (length > bucket.size() - length) closeGap(level);
  return true;
}

void ItemsetStore::closeGap(int level) {
  ItemsetBucket& bucket = buckets.at(level);
  int& start = gapStart.at(level);
  int& length = gapLength.at(level);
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
    for (int i = bucket.size() - 1; i >= end; --i) delete bucket.at(i);
    for (int i = start - 1; i >= 0; --i) delete bucket.at(i);
  }
  buckets.clear();
  gapStart.clear();
  gapLength.clear();
}
