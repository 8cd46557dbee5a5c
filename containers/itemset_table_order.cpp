// Sorting the itemsets of each size, dropping repeats, and finding an
// itemset: by binary search, or through the hash index.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <numeric>

#include "containers/itemset_table.h"

namespace {

// The first eight bytes of a record as a number whose order is the order of
// the bytes (big-endian load), zero-padded.
std::uint64_t leadingKey(const std::uint8_t* record, std::size_t stride) {
  // Byte 0 lands in the top eight bits: the record 1, 44 gives 1 << 56 | 44 << 48. Padding cannot
  // confuse two records, because those compared have the same length.
  std::uint64_t key = 0;
  const std::size_t n = std::min<std::size_t>(stride, 8);
  for (std::size_t b = 0; b < n; ++b) key |= std::uint64_t{record[b]} << (8 * (7 - b));
  return key;
}

// A 64-bit mix of a record's bytes, for the hash index.
std::uint64_t hashBytes(const std::uint8_t* bytes, std::size_t n) {
  // Only equality matters here, so words are loaded in the machine's own byte order. memcpy is
  // used because a record may start at any address. The last n % 8 bytes are gathered into `tail`.
  std::uint64_t hash = 0x9e3779b97f4a7c15ull ^ n;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    hash = (hash ^ word) * 0xbf58476d1ce4e5b9ull;
    hash ^= hash >> 31;
  }
  std::uint64_t tail = 0;
  for (std::size_t b = 0; i < n; ++i, ++b) tail |= std::uint64_t{bytes[i]} << (8 * b);
  hash = (hash ^ tail) * 0x94d049bb133111ebull;
  return hash ^ (hash >> 29);
}

}  // namespace

void ItemsetTable::sortLevel(Store& store, std::size_t k) {
  const std::size_t n = store.count();
  const std::size_t stride = k * width_;
  const std::uint8_t* bytes = store.items.data();
  // One pass over neighbours spares a sorted size the entries and the copying. Equal neighbours
  // count as ordered, and `distinct` then stays as it was.
  bool ordered = true;
  for (std::size_t i = 1; i < n && ordered; ++i) {
    ordered = std::memcmp(bytes + (i - 1) * stride, bytes + i * stride, stride) <= 0;
  }
  if (ordered) return;
  // Sorted on the leading eight bytes held beside the position, so that most
  // comparisons touch no record; ties fall back to the rest, then the position.
  struct Entry {
    std::uint64_t key;
    std::uint32_t at;
  };
  std::vector<Entry> entries(n);
  for (std::size_t i = 0; i < n; ++i) {
    entries[i] = {leadingKey(bytes + i * stride, stride), static_cast<std::uint32_t>(i)};
  }
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    // Up to 8 bytes the key is the whole record, so equal keys already mean equal itemsets.
    if (stride > 8) {
      const int rest = std::memcmp(bytes + std::size_t{a.at} * stride + 8,
                                   bytes + std::size_t{b.at} * stride + 8, stride - 8);
      if (rest != 0) return rest < 0;
    }
    // std::sort is not stable; comparing positions keeps equal itemsets in the order they were
    // added.
    return a.at < b.at;
  });
  store.distinct = false;  // not known any more
  // order[i] is the old position of the record that goes to i. Bytes, supports and lines are all
  // rearranged by it, or an itemset would end up with another's support.
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = entries[i].at;
  entries = {};
  std::vector<std::uint8_t> moved(store.items.size());
  for (std::size_t i = 0; i < n; ++i) {
    std::memcpy(moved.data() + i * stride, bytes + std::size_t{order[i]} * stride, stride);
  }
  store.items = std::move(moved);
  store.supports.select(order);
  store.lines.select(order);
}

void ItemsetTable::keepOnly(Store& store, std::size_t k, std::span<const std::uint32_t> keep) {
  const std::size_t stride = k * width_;
  std::vector<std::uint8_t> moved(keep.size() * stride);
  // Empty itemsets have no bytes to copy, and the data pointers may then be null, which memcpy
  // does not allow.
  for (std::size_t i = 0; i < keep.size() && stride > 0; ++i) {
    std::memcpy(moved.data() + i * stride, store.items.data() + std::size_t{keep[i]} * stride,
                stride);
  }
  // count() reads the supports, so the difference is taken before select() reduces them. The index
  // is left alone: callers rebuild it once all sizes are done.
  total_ -= store.count() - keep.size();
  store.items = std::move(moved);
  store.supports.select(keep);
  store.lines.select(keep);
}

void ItemsetTable::dropRepeats(
    const std::function<void(std::size_t k, std::size_t first, std::size_t again)>& repeat) {
  assert(sorted_);
  for (std::size_t k = 0; k < levels_.size(); ++k) {
    Store& store = levels_[k];
    if (store.distinct) continue;
    const std::size_t n = store.count();
    const std::size_t stride = k * width_;
    // Stays empty until the first repeat, so a size without repeats is not copied. For A A B B B
    // C, i = 1 fills it with 0, then 2 and 5 are appended; repeat() gets (0, 1), (2, 3) and (2,
    // 4), and positions 0, 2 and 5 remain.
    std::vector<std::uint32_t> keep;
    std::size_t first = 0;
    for (std::size_t i = 1; i < n; ++i) {
      if (compareRecords(store.items.data() + first * stride, store.items.data() + i * stride,
                         stride) == 0) {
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
    if (!keep.empty()) keepOnly(store, k, keep);
  }
  if (indexed_) buildIndex();
}

void ItemsetTable::dropIf(const std::function<bool(std::size_t k, std::size_t i)>& drop) {
  for (std::size_t k = 0; k < levels_.size(); ++k) {
    Store& store = levels_[k];
    std::vector<std::uint32_t> keep;
    for (std::size_t i = 0; i < store.count(); ++i) {
      // The size is compacted only after its loop, so drop() sees positions that have not shifted.
      // Ascending positions also keep a sorted size sorted.
      if (!drop(k, i)) keep.push_back(static_cast<std::uint32_t>(i));
    }
    if (keep.size() < store.count()) keepOnly(store, k, keep);
  }
  // The largest item may have gone, so it is found again from the last item of each record, its
  // largest. The width is not narrowed.
  maxItem_ = -1;
  for (std::size_t k = 1; k < levels_.size(); ++k) {
    const Level here = level(k);
    for (std::size_t i = 0; i < here.count; ++i) maxItem_ = std::max(maxItem_, here.item(i, k - 1));
  }
  if (indexed_) buildIndex();
}

void ItemsetTable::sort() {
  if (sorted_) return;
  // Size 0 needs no sorting, as all empty itemsets are equal.
  for (std::size_t k = 1; k < levels_.size(); ++k) sortLevel(levels_[k], k);
  // Set before buildIndex(), which calls sort() itself; that inner call then returns at once.
  sorted_ = true;
  if (indexed_) buildIndex();
}

std::optional<std::size_t> ItemsetTable::search(std::size_t k, const std::uint8_t* key) const {
  const Store& store = levels_[k];
  const std::size_t stride = k * width_;
  if (!store.index.empty()) {
    const std::size_t mask = store.index.size() - 1;
    // Linear probing, wrapping at the end through the mask. It stops because buildIndex() leaves
    // at least half the slots empty. A hash match alone proves nothing, so the record's bytes are
    // compared.
    for (std::size_t slot = hashBytes(key, stride) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t entry = store.index[slot];
      if (entry == 0) return std::nullopt;
      if (compareRecords(store.items.data() + std::size_t{entry - 1} * stride, key, stride) == 0) {
        return entry - 1;
      }
    }
  }
  if (!sorted_) {
    // Not sorted yet: a plain scan, slow but right.
    for (std::size_t i = 0; i < store.count(); ++i) {
      if (compareRecords(store.items.data() + i * stride, key, stride) == 0) return i;
    }
    return std::nullopt;
  }
  // The bisection ends at the first record not below the key, which is the first of equal ones.
  // That record may still be larger, or lie past the end, hence the test after the loop.
  std::size_t low = 0;
  std::size_t high = store.count();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (compareRecords(store.items.data() + mid * stride, key, stride) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low < store.count() && compareRecords(store.items.data() + low * stride, key, stride) == 0) {
    return low;
  }
  return std::nullopt;
}

std::optional<std::size_t> ItemsetTable::find(std::span<const int> items) const {
  const std::size_t k = items.size();
  if (k >= levels_.size() || levels_[k].count() == 0) return std::nullopt;
  std::uint8_t small[64];
  std::vector<std::uint8_t> large;
  std::uint8_t* key = small;
  // Keys up to 64 bytes, such as 16 items of 4 bytes, stay on the stack and need no allocation.
  if (k * width_ > sizeof small) {
    large.resize(k * width_);
    key = large.data();
  }
  if (!encode(items, key)) return std::nullopt;
  return search(k, key);
}

std::optional<std::int64_t> ItemsetTable::supportOf(std::span<const int> items) const {
  const std::optional<std::size_t> at = find(items);
  if (!at) return std::nullopt;
  return support(items.size(), *at);
}

void ItemsetTable::buildIndex() {
  sort();
  for (std::size_t k = 0; k < levels_.size(); ++k) {
    Store& store = levels_[k];
    store.index = {};
    const std::size_t n = store.count();
    if (n == 0) continue;
    // A power of two, so that a mask can replace the remainder, and at least twice the itemsets: 3
    // itemsets get 8 slots, 1 gets 2.
    std::size_t slots = 2;
    while (slots < 2 * n) slots *= 2;
    store.index.assign(slots, 0);
    const std::size_t stride = k * width_;
    const std::size_t mask = slots - 1;
    // Backwards, so that of equal itemsets the first one ends up nearest its
    // home slot and is the one found.
    for (std::size_t i = n; i-- > 0;) {
      const std::uint8_t* record = store.items.data() + i * stride;
      std::size_t slot = hashBytes(record, stride) & mask;
      while (store.index[slot] != 0) {
        const std::size_t other = store.index[slot] - 1;
        // An equal record's slot is overwritten rather than a new one taken. For equal itemsets at
        // 4 and 5, the slot first holds 6, then 5, and search() returns 5 - 1 = 4.
        if (compareRecords(store.items.data() + other * stride, record, stride) == 0) break;
        slot = (slot + 1) & mask;
      }
      store.index[slot] = static_cast<std::uint32_t>(i + 1);
    }
  }
  indexed_ = true;
}
