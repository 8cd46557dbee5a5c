#include "containers/itemset_store.h"

#include <memory>

ItemsetStore::~ItemsetStore() { clear(); }

bool ItemsetStore::insert(const Itemset& itemset) {
  const int level = itemset.size();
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
  for (int i = 0; i < bucket.size(); ++i) {
    Itemset* stored = bucket.at(i);
    if (stored->equals(itemset)) {
      bucket.removeAt(i);
      delete stored;
      return true;
    }
  }
  return false;
}

void ItemsetStore::getLevel(ItemsetList& out, int level) const {
  out.clear();
  if (level >= buckets.size()) return;
  const ItemsetBucket& bucket = buckets.at(level);
  for (int i = 0; i < bucket.size(); ++i) out.add(*bucket.at(i));
}

void ItemsetStore::clear() {
  for (int level = buckets.size() - 1; level >= 0; --level) {
    const ItemsetBucket& bucket = buckets.at(level);
    for (int i = bucket.size() - 1; i >= 0; --i) delete bucket.at(i);
  }
  buckets.clear();
}
