#include "containers/itemset_table.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace {

constexpr std::size_t kMaxPerSize = 0xfffffffeu;

unsigned widthOf(std::uint64_t value) {
  if (value <= 0xffu) return 1;
  if (value <= 0xffffu) return 2;
  if (value <= 0xffffffffu) return 4;
  return 8;
}

template <class T>
void storeAt(std::uint8_t* at, std::uint64_t value) {
  const auto narrow = static_cast<T>(value);
  std::memcpy(at, &narrow, sizeof narrow);
}

void storeWidth(std::uint8_t* at, std::uint64_t value, unsigned width) {
  switch (width) {
    case 1:
      *at = static_cast<std::uint8_t>(value);
      break;
    case 2:
      storeAt<std::uint16_t>(at, value);
      break;
    case 4:
      storeAt<std::uint32_t>(at, value);
      break;
    default:
      storeAt<std::uint64_t>(at, value);
  }
}

void encodeItem(std::uint8_t* at, int item, unsigned width) {
  const auto value = static_cast<std::uint32_t>(item);
  for (unsigned b = 0; b < width; ++b)
    at[b] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - b)));
}

// The first eight bytes of a record as a number whose order is the order of
// the bytes (big-endian load), zero-padded.
std::uint64_t leadingKey(const std::uint8_t* record, std::size_t stride) {
  std::uint64_t key = 0;
  const std::size_t n = std::min<std::size_t>(stride, 8);
  for (std::size_t b = 0; b < n; ++b) key |= std::uint64_t{record[b]} << (8 * (7 - b));
  return key;
}

// Defined for empty records too (whose pointers may be null).
int compareBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  return n == 0 ? 0 : compareRecords(a, b, n);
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

void PackedNumbers::widen(unsigned width) {
  std::vector<std::uint8_t> wider(size() * width);
  for (std::size_t i = 0; i < size(); ++i) storeWidth(wider.data() + i * width, (*this)[i], width);
  bytes_ = std::move(wider);
  width_ = width;
}

void PackedNumbers::store() {
  if (!run_) return;
  const std::size_t n = count_;
  const std::uint64_t last = n == 0 ? 0 : first_ + step_ * (n - 1);
  width_ = std::max(widthOf(first_), widthOf(last));
  bytes_.resize(n * width_);
  for (std::size_t i = 0; i < n; ++i)
    storeWidth(bytes_.data() + i * width_, first_ + step_ * i, width_);
  run_ = false;
  count_ = 0;
}

void PackedNumbers::pushStored(std::uint64_t value) {
  if (run_) {
    if (count_ == 0) {
      first_ = value;
      count_ = 1;
      width_ = widthOf(value);
      return;
    }
    if (count_ == 1 && extendsRun(value)) {
      step_ = value - first_;
      ++count_;
      width_ = std::max(width_, widthOf(value));
      return;
    }
    store();
  }
  const unsigned needed = widthOf(value);
  if (needed > width_) widen(needed);
  const std::size_t at = bytes_.size();
  bytes_.resize(at + width_);
  storeWidth(bytes_.data() + at, value, width_);
}

void PackedNumbers::select(std::span<const std::uint32_t> order) {
  store();
  std::vector<std::uint8_t> moved(order.size() * width_);
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::memcpy(moved.data() + i * width_, bytes_.data() + std::size_t{order[i]} * width_, width_);
  }
  bytes_ = std::move(moved);
}

void PackedNumbers::append(const PackedNumbers& other) {
  if (run_ && count_ == 0) {
    *this = other;
    return;
  }
  if (run_ && other.run_) {
    // Still one run when the other goes on from this one.
    bool continues = other.count_ == 0;
    if (other.count_ > 0 && extendsRun(other.first_)) {
      const std::uint64_t step = count_ == 1 ? other.first_ - first_ : step_;
      continues = other.count_ == 1 || other.step_ == step;
      if (continues) {
        step_ = step;
        count_ += other.count_;
        width_ = std::max(width_, widthOf(first_ + step_ * (count_ - 1)));
      }
    }
    if (continues) return;
  }
  store();
  if (!other.run_ && other.width_ > width_) widen(other.width_);
  if (!other.run_ && other.width_ == width_) {
    bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
    return;
  }
  bytes_.reserve((size() + other.size()) * width_);
  for (std::size_t i = 0; i < other.size(); ++i) pushStored(other[i]);
}

ItemsetTable::ItemsetTable(std::int64_t itemBound)
    : width_(widthFor(itemBound > 0 ? itemBound - 1 : 0)), fixedWidth_(true) {}

unsigned ItemsetTable::widthFor(std::int64_t largest) {
  if (largest <= 0xff) return 1;
  if (largest <= 0xffff) return 2;
  return 4;
}

void ItemsetTable::widen(unsigned width) {
  for (std::size_t k = 1; k < levels_.size(); ++k) {
    Store& store = levels_[k];
    std::vector<std::uint8_t> wider(store.items.size() / width_ * width);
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
    if (items[j] < 0 || widthFor(items[j]) > width_) return false;
    encodeItem(out + j * width_, items[j], width_);
  }
  return true;
}

void ItemsetTable::add(std::span<const int> items, std::int64_t support, std::int64_t line) {
  assert(std::adjacent_find(items.begin(), items.end(), std::greater_equal<>()) == items.end());
  const std::size_t k = items.size();
  if (k > 0 && items.back() > maxItem_) {
    const unsigned needed = widthFor(items.back());
    if (needed > width_) widen(needed);
    maxItem_ = items.back();
  }
  if (levels_.size() <= k) levels_.resize(k + 1);
  Store& store = levels_[k];
  if (store.count() >= kMaxPerSize) throw std::length_error("too many itemsets of one size");
  const std::size_t stride = k * width_;
  const std::size_t at = store.items.size();
  store.items.resize(at + stride);
  encode(items, store.items.data() + at);
  if (store.count() > 0 && (sorted_ || store.distinct)) {
    const int order =
        compareBytes(store.items.data() + at - stride, store.items.data() + at, stride);
    if (order > 0) sorted_ = false;
    if (order >= 0) store.distinct = false;
  }
  store.supports.push(static_cast<std::uint64_t>(support));
  store.lines.push(static_cast<std::uint64_t>(line));
  if (indexed_) {
    indexed_ = false;
    for (Store& s : levels_) s.index = {};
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
    const Store& from = other.levels_[k];
    Store& to = levels_[k];
    if (to.count() + from.count() > kMaxPerSize) {
      throw std::length_error("too many itemsets of one size");
    }
    if (from.count() == 0) continue;
    const std::size_t before = to.count();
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
    if (sorted_ && (!other.sorted_ ||
                    (before > 0 && compareBytes(to.items.data() + (before - 1) * stride,
                                                to.items.data() + before * stride, stride) > 0))) {
      sorted_ = false;
    }
  }
  total_ += other.total_;
  if (indexed_) {
    indexed_ = false;
    for (Store& s : levels_) s.index = {};
  }
}

void ItemsetTable::items(std::size_t k, std::size_t i, std::vector<int>& out) const {
  out.resize(k);
  level(k).items(i, out.data());
}

void ItemsetTable::sortLevel(Store& store, std::size_t k) {
  const std::size_t n = store.count();
  const std::size_t stride = k * width_;
  const std::uint8_t* bytes = store.items.data();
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
  store.distinct = false;  // not known any more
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

void ItemsetTable::dropRepeats(
    const std::function<void(std::size_t k, std::size_t first, std::size_t again)>& repeat) {
  assert(sorted_);
  for (std::size_t k = 0; k < levels_.size(); ++k) {
    Store& store = levels_[k];
    if (store.distinct) continue;
    const std::size_t n = store.count();
    const std::size_t stride = k * width_;
    std::vector<std::uint32_t> keep;
    std::size_t first = 0;
    for (std::size_t i = 1; i < n; ++i) {
      if (compareBytes(store.items.data() + first * stride, store.items.data() + i * stride,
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
    if (keep.empty()) continue;
    std::vector<std::uint8_t> moved(keep.size() * stride);
    for (std::size_t i = 0; i < keep.size() && stride > 0; ++i) {
      std::memcpy(moved.data() + i * stride, store.items.data() + std::size_t{keep[i]} * stride,
                  stride);
    }
    store.items = std::move(moved);
    store.supports.select(keep);
    store.lines.select(keep);
    total_ -= n - keep.size();
  }
  if (indexed_) buildIndex();
}

void ItemsetTable::sort() {
  if (sorted_) return;
  for (std::size_t k = 1; k < levels_.size(); ++k) sortLevel(levels_[k], k);
  sorted_ = true;
  if (indexed_) buildIndex();
}

std::optional<std::size_t> ItemsetTable::search(std::size_t k, const std::uint8_t* key) const {
  const Store& store = levels_[k];
  const std::size_t stride = k * width_;
  if (!store.index.empty()) {
    const std::size_t mask = store.index.size() - 1;
    for (std::size_t slot = hashBytes(key, stride) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t entry = store.index[slot];
      if (entry == 0) return std::nullopt;
      if (compareBytes(store.items.data() + std::size_t{entry - 1} * stride, key, stride) == 0) {
        return entry - 1;
      }
    }
  }
  std::size_t low = 0;
  std::size_t high = store.count();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (compareBytes(store.items.data() + mid * stride, key, stride) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low < store.count() && compareBytes(store.items.data() + low * stride, key, stride) == 0) {
    return low;
  }
  return std::nullopt;
}

std::optional<std::size_t> ItemsetTable::find(std::span<const int> items) const {
  assert(sorted_);
  const std::size_t k = items.size();
  if (k >= levels_.size() || levels_[k].count() == 0) return std::nullopt;
  std::uint8_t small[64];
  std::vector<std::uint8_t> large;
  std::uint8_t* key = small;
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
        if (compareBytes(store.items.data() + other * stride, record, stride) == 0) break;
        slot = (slot + 1) & mask;
      }
      store.index[slot] = static_cast<std::uint32_t>(i + 1);
    }
  }
  indexed_ = true;
}

std::size_t ItemsetTable::bytes() const {
  std::size_t total = levels_.capacity() * sizeof(Store);
  for (const Store& store : levels_) {
    total += store.items.capacity() + store.supports.bytes() + store.lines.bytes() +
             store.index.capacity() * sizeof(std::uint32_t);
  }
  return total;
}
