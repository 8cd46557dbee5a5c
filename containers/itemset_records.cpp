#include "containers/itemset_records.h"

#include <algorithm>
#include <cstring>

namespace apriori::containers {

namespace {

// The first eight bytes of a record as a number whose order is the order of
// the bytes (big-endian load), zero-padded.
std::uint64_t leadingKey(const std::uint8_t* record, std::size_t stride) {
  std::uint64_t key = 0;
  const std::size_t n = std::min<std::size_t>(stride, 8);
  for (std::size_t b = 0; b < n; ++b) key |= std::uint64_t{record[b]} << (8 * (7 - b));
  return key;
}

// A 64-bit mix of a record's bytes, for the hash index.
std::uint64_t hashBytes(const std::uint8_t* bytes, std::size_t n) {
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

void ItemsetRecords::sort(std::size_t stride) {
  const std::size_t n = count();
  const std::uint8_t* bytes = items.data();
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
    if (stride > 8) {
      const int rest = std::memcmp(bytes + std::size_t{a.at} * stride + 8,
                                   bytes + std::size_t{b.at} * stride + 8, stride - 8);
      if (rest != 0) return rest < 0;
    }
    return a.at < b.at;
  });
  distinct = false;  // not known any more
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = entries[i].at;
  entries = {};
  std::vector<std::uint8_t> moved(items.size());
  for (std::size_t i = 0; i < n; ++i) {
    std::memcpy(moved.data() + i * stride, bytes + std::size_t{order[i]} * stride, stride);
  }
  items = std::move(moved);
  supports.select(order);
  lines.select(order);
}

void ItemsetRecords::keepOnly(std::span<const std::uint32_t> keep, std::size_t stride) {
  std::vector<std::uint8_t> moved(keep.size() * stride);
  for (std::size_t i = 0; i < keep.size() && stride > 0; ++i) {
    std::memcpy(moved.data() + i * stride, items.data() + std::size_t{keep[i]} * stride, stride);
  }
  items = std::move(moved);
  supports.select(keep);
  lines.select(keep);
}

std::optional<std::size_t> ItemsetRecords::search(const std::uint8_t* key, std::size_t stride,
                                                  bool sorted) const {
  if (!index_.empty()) {
    const std::size_t mask = index_.size() - 1;
    for (std::size_t slot = hashBytes(key, stride) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t entry = index_[slot];
      if (entry == 0) return std::nullopt;
      if (compareRecords(items.data() + std::size_t{entry - 1} * stride, key, stride) == 0) {
        return entry - 1;
      }
    }
  }
  if (!sorted) {
    // Not sorted yet: a plain scan, slow but right.
    for (std::size_t i = 0; i < count(); ++i) {
      if (compareRecords(items.data() + i * stride, key, stride) == 0) return i;
    }
    return std::nullopt;
  }
  std::size_t low = 0;
  std::size_t high = count();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (compareRecords(items.data() + mid * stride, key, stride) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low < count() && compareRecords(items.data() + low * stride, key, stride) == 0) {
    return low;
  }
  return std::nullopt;
}

void ItemsetRecords::buildIndex(std::size_t stride) {
  index_ = {};
  const std::size_t n = count();
  if (n == 0) return;
  std::size_t slots = 2;
  while (slots < 2 * n) slots *= 2;
  index_.assign(slots, 0);
  const std::size_t mask = slots - 1;
  // Backwards, so that of equal itemsets the first one ends up nearest its
  // home slot and is the one found.
  for (std::size_t i = n; i-- > 0;) {
    const std::uint8_t* record = items.data() + i * stride;
    std::size_t slot = hashBytes(record, stride) & mask;
    while (index_[slot] != 0) {
      const std::size_t other = index_[slot] - 1;
      if (compareRecords(items.data() + other * stride, record, stride) == 0) break;
      slot = (slot + 1) & mask;
    }
    index_[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

std::size_t ItemsetRecords::bytes() const {
  return items.capacity() + supports.bytes() + lines.bytes() +
         index_.capacity() * sizeof(std::uint32_t);
}

}  // namespace apriori::containers
