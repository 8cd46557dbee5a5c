/*
 * Packs itemsets into one byte array per size and keeps the flags that let later steps skip work.
 * Filling raises the shared item width first when a larger item arrives, then encodes the record
 * and compares it with its predecessor to maintain sorted_ and the size's distinct flag. Sorting,
 * dropping repeats and searching rely on those flags. The hash index stores positions, so add()
 * and append() discard it, while the removing methods rebuild it if there was one.
 */
#include "containers/itemset_table.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace apriori::containers {

namespace {

// Index slots hold 1 + position in 32 bits with 0 meaning empty, so the count is capped where the
// last position plus one still fits.
constexpr std::size_t kMaxPerSize = 0xfffffffeu;

// The high byte goes first so that byte order equals numeric order: 258 in two bytes is 1, 2 and
// sorts after 255, which is 0, 255. Bytes beyond `width` are lost, so the width must be checked
// beforehand.
void encodeItem(std::uint8_t* at, int item, unsigned width) {
  const auto value = static_cast<std::uint32_t>(item);
  for (unsigned b = 0; b < width; ++b)
    at[b] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - b)));
}

}  // namespace

// The bound is exclusive: 256 still gives one byte per item, 257 gives two.
ItemsetTable::ItemsetTable(std::int64_t itemBound)
    : width_(widthFor(itemBound > 0 ? itemBound - 1 : 0)) {}

unsigned ItemsetTable::widthFor(std::int64_t largest) {
  if (largest <= 0xff) return 1;
  if (largest <= 0xffff) return 2;
  return 4;
}

void ItemsetTable::widen(unsigned width) {
  for (std::size_t k = 1; k < levels_.size(); ++k) {
    ItemsetRecords& store = levels_[k];
    std::vector<std::uint8_t> wider(store.items.size() / width_ * width);
    // Records are decoded through `old`, which carries the old width, so width_ may change only
    // after the last size has been rewritten. Numeric order survives the rewrite, and with it the
    // sorted and distinct flags.
    const Level old = level(k);
    for (std::size_t i = 0; i < old.count; ++i) {
      for (std::size_t j = 0; j < k; ++j) {
        encodeItem(wider.data() + (i * k + j) * width, old.item(i, j), width);
      }
    }
    store.items = std::move(wider);
  }
  width_ = width;
  // Hash values depend on the bytes.
  if (indexed_) buildIndex();
}

bool ItemsetTable::encode(std::span<const int> items, std::uint8_t* out) const {
  for (std::size_t j = 0; j < items.size(); ++j) {
    // Negative items need their own test because widthFor() gives 1 for them. On false, `out` may
    // already hold the items before the failing one.
    if (items[j] < 0 || widthFor(items[j]) > width_) return false;
    encodeItem(out + j * width_, items[j], width_);
  }
  return true;
}

void ItemsetTable::add(std::span<const int> items, std::int64_t support, std::int64_t line) {
  assert(std::adjacent_find(items.begin(), items.end(), std::greater_equal<>()) == items.end());
  const std::size_t k = items.size();
  // Items ascend, so the last one alone decides whether the width must grow.
  if (k > 0 && items.back() > maxItem_) {
    const unsigned needed = widthFor(items.back());
    if (needed > width_) widen(needed);
    maxItem_ = items.back();
  }
  if (levels_.size() <= k) levels_.resize(k + 1);
  ItemsetRecords& store = levels_[k];
  if (store.count() >= kMaxPerSize) throw std::length_error("too many itemsets of one size");
  const std::size_t stride = k * width_;
  const std::size_t at = store.items.size();
  store.items.resize(at + stride);
  encode(items, store.items.data() + at);
  // count() still excludes the new record here, as it follows the supports pushed below. For size
  // 0 the stride is 0 and the comparison yields 0, so a second empty itemset clears distinct but
  // leaves sorted_ alone.
  if (store.count() > 0 && (sorted_ || store.distinct)) {
    const int order =
        compareRecords(store.items.data() + at - stride, store.items.data() + at, stride);
    if (order > 0) sorted_ = false;
    if (order >= 0) store.distinct = false;
  }
  store.supports.push(static_cast<std::uint64_t>(support));
  store.lines.push(static_cast<std::uint64_t>(line));
  if (indexed_) {
    indexed_ = false;
    for (ItemsetRecords& s : levels_) s.dropIndex();
  }
  ++total_;
}

void ItemsetTable::append(const ItemsetTable& other) {
  if (other.maxItem_ > maxItem_) {
    const unsigned needed = widthFor(other.maxItem_);
    if (needed > width_) widen(needed);
    maxItem_ = other.maxItem_;
  }
  if (levels_.size() < other.levels_.size()) levels_.resize(other.levels_.size());
  std::vector<int> items;
  for (std::size_t k = 0; k < other.levels_.size(); ++k) {
    const ItemsetRecords& from = other.levels_[k];
    ItemsetRecords& to = levels_[k];
    if (to.count() + from.count() > kMaxPerSize) {
      throw std::length_error("too many itemsets of one size");
    }
    if (from.count() == 0) continue;
    const std::size_t before = to.count();
    // Equal widths allow a plain byte copy. Otherwise each record is decoded and written again,
    // which also covers an `other` built with a wider width than its items need.
    if (other.width_ == width_) {
      to.items.insert(to.items.end(), from.items.begin(), from.items.end());
    } else {
      to.items.reserve(to.items.size() + from.count() * k * width_);
      for (std::size_t i = 0; i < from.count(); ++i) {
        other.items(k, i, items);
        const std::size_t at = to.items.size();
        to.items.resize(at + k * width_);
        encode(items, to.items.data() + at);
      }
    }
    to.supports.append(from.supports);
    to.lines.append(from.lines);
    to.distinct = false;
    const std::size_t stride = k * width_;
    // Order survives only if `other` was sorted and its first record of this size is not below the
    // last one already here.
    if (sorted_ &&
        (!other.sorted_ ||
         (before > 0 && compareRecords(to.items.data() + (before - 1) * stride,
                                       to.items.data() + before * stride, stride) > 0))) {
      sorted_ = false;
    }
  }
  total_ += other.total_;
  if (indexed_) {
    indexed_ = false;
    for (ItemsetRecords& s : levels_) s.dropIndex();
  }
}

void ItemsetTable::items(std::size_t k, std::size_t i, std::vector<int>& out) const {
  out.resize(k);
  level(k).items(i, out.data());
}

std::size_t ItemsetTable::bytes() const {
  std::size_t total = levels_.capacity() * sizeof(ItemsetRecords);
  for (const ItemsetRecords& store : levels_) total += store.bytes();
  return total;
}

void ItemsetTable::keepOnly(std::size_t k, std::span<const std::uint32_t> keep) {
  ItemsetRecords& store = levels_[k];
  // The total is adjusted before the store shrinks, since count() changes with it. The index is
  // left stale, so callers rebuild it.
  total_ -= store.count() - keep.size();
  store.keepOnly(keep, k * width_);
}

void ItemsetTable::dropRepeats(
    const std::function<void(std::size_t k, std::size_t first, std::size_t again)>& repeat) {
  assert(sorted_);
  for (std::size_t k = 0; k < levels_.size(); ++k) {
    ItemsetRecords& store = levels_[k];
    if (store.distinct) continue;
    const std::size_t n = store.count();
    const std::size_t stride = k * width_;
    std::vector<std::uint32_t> keep;
    std::size_t first = 0;
    for (std::size_t i = 1; i < n; ++i) {
      if (compareRecords(store.items.data() + first * stride, store.items.data() + i * stride,
                         stride) == 0) {
        // The list starts at the first repeat, so a size without any builds none. For records A,
        // B, B, C the repeat at 2 fills it with 0, 1, then C adds 3. As i is at least 1, a
        // non-empty list means a repeat was found.
        if (keep.empty()) {
          keep.resize(i);
          std::iota(keep.begin(), keep.end(), 0u);
        }
        repeat(k, first, i);
        continue;
      }
      first = i;
      if (!keep.empty()) keep.push_back(static_cast<std::uint32_t>(i));
    }
    store.distinct = true;
    if (!keep.empty()) keepOnly(k, keep);
  }
  if (indexed_) buildIndex();
}

void ItemsetTable::dropIf(const std::function<bool(std::size_t k, std::size_t i)>& drop) {
  for (std::size_t k = 0; k < levels_.size(); ++k) {
    ItemsetRecords& store = levels_[k];
    std::vector<std::uint32_t> keep;
    for (std::size_t i = 0; i < store.count(); ++i) {
      if (!drop(k, i)) keep.push_back(static_cast<std::uint32_t>(i));
    }
    if (keep.size() < store.count()) keepOnly(k, keep);
  }
  // The largest item may be gone, so it is recomputed from each record's last item. The width
  // stays as it is.
  maxItem_ = -1;
  for (std::size_t k = 1; k < levels_.size(); ++k) {
    const Level here = level(k);
    for (std::size_t i = 0; i < here.count; ++i) maxItem_ = std::max(maxItem_, here.item(i, k - 1));
  }
  if (indexed_) buildIndex();
}

void ItemsetTable::sort() {
  if (sorted_) return;
  for (std::size_t k = 1; k < levels_.size(); ++k) levels_[k].sort(k * width_);
  sorted_ = true;
  if (indexed_) buildIndex();
}

std::optional<std::size_t> ItemsetTable::find(std::span<const int> items) const {
  const std::size_t k = items.size();
  if (k >= levels_.size() || levels_[k].count() == 0) return std::nullopt;
  // Keys up to 64 bytes, such as 16 items of 4 bytes, need no heap allocation.
  std::uint8_t small[64];
  std::vector<std::uint8_t> large;
  std::uint8_t* key = small;
  if (k * width_ > sizeof small) {
    large.resize(k * width_);
    key = large.data();
  }
  // An item that does not fit the current width cannot be in the table, so the search ends here.
  if (!encode(items, key)) return std::nullopt;
  return levels_[k].search(key, k * width_, sorted_);
}

std::optional<std::int64_t> ItemsetTable::supportOf(std::span<const int> items) const {
  const std::optional<std::size_t> at = find(items);
  if (!at) return std::nullopt;
  return support(items.size(), *at);
}

void ItemsetTable::buildIndex() {
  // Sorting moves records, so it must come before their positions are entered in the index.
  sort();
  for (std::size_t k = 0; k < levels_.size(); ++k) levels_[k].buildIndex(k * width_);
  indexed_ = true;
}

}  // namespace apriori::containers
