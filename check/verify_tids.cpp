/*
 * Pairs a transaction set with an item's column in whichever mix of bitset and list the two have,
 * and builds counts, subset tests and itemset sets from that. ofItems starts from all and narrows
 * by repeated intersect; countEach chooses between countWith for each candidate and one walk over
 * the rows. Bitset results with few members become lists through toList. The index itself is only
 * read here: what changes is the caller's TidSet and TidScratch, whose per-item arrays return to
 * their resting values after each walk, so the next call can rely on them.
 */
#include "check/verify_tids.h"

#include <algorithm>
#include <bit>

#include "check/verify_kernels.h"

namespace apriori::check {

namespace {

bool bit(const std::uint64_t* words, std::uint32_t t) { return (words[t >> 6] >> (t & 63)) & 1u; }

// Transactions in both ascending lists; into `out` when given. A list far
// shorter than the other looks its transactions up by galloping.
std::int64_t mergeLists(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                        std::vector<std::uint32_t>* out) {
  // The result is the same either way round, so a becomes the shorter list, which the galloping
  // loop steps through.
  if (a.size() > b.size()) std::swap(a, b);
  std::int64_t count = 0;
  if (a.size() * 16 < b.size()) {
    std::size_t low = 0;
    for (std::uint32_t t : a) {
      std::size_t step = 1;
      std::size_t high = low;
      // Growing steps bracket t. With low at 0 and the match at index 5, indexes 0, 1 and 3 prove
      // too small, low becomes 4 and high 7, and the binary search covers 4 to 7.
      while (high < b.size() && b[high] < t) {
        low = high + 1;
        high += step;
        step *= 2;
      }
      const auto at = std::lower_bound(
          b.begin() + static_cast<std::ptrdiff_t>(low),
          b.begin() + static_cast<std::ptrdiff_t>(std::min(high + 1, b.size())), t);
      low = static_cast<std::size_t>(at - b.begin());
      // Everything in b is below t, and the later t are larger still.
      if (low == b.size()) break;
      if (*at == t) {
        if (out != nullptr) out->push_back(t);
        ++count;
      }
    }
    return count;
  }
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] < b[j]) {
      ++i;
    } else if (b[j] < a[i]) {
      ++j;
    } else {
      if (out != nullptr) out->push_back(a[i]);
      ++count;
      ++i;
      ++j;
    }
  }
  return count;
}

}  // namespace

std::int64_t TidIndex::support(int item) const {
  const Column* c = column(item);
  return c == nullptr ? 0 : c->count;
}

void TidIndex::all(TidSet& out) const {
  out.dense = true;
  out.list.clear();
  out.words.assign(words_, ~std::uint64_t{0});
  // Bits past the last transaction must be clear, or forEach and toList would hand them out as
  // transactions. For 70 transactions the second word keeps 70 % 64 = 6 bits, the value 63.
  if (transactions_ % 64 != 0) out.words.back() = (std::uint64_t{1} << (transactions_ % 64)) - 1;
  out.count = transactions_;
  if (!denseWhile(out.count)) toList(out);
}

void TidIndex::toList(TidSet& set) const {
  set.list.clear();
  for (std::size_t w = 0; w < set.words.size(); ++w) {
    // Clearing the lowest set bit each turn yields the transactions in ascending order, which
    // mergeLists depends on.
    for (std::uint64_t bits = set.words[w]; bits != 0; bits &= bits - 1) {
      set.list.push_back(static_cast<std::uint32_t>(w * 64 + std::countr_zero(bits)));
    }
  }
  set.dense = false;
}

std::int64_t TidIndex::countWith(const TidSet& a, int item) const {
  const Column* c = column(item);
  if (c == nullptr || a.count == 0) return 0;
  if (a.dense && c->dense) return verifyAndCount(a.words.data(), bits(*c), words_);
  if (a.dense) {
    std::int64_t count = 0;
    // In a mixed pairing the list side drives, one bit test an entry.
    for (std::uint32_t t : tids(*c)) count += bit(a.words.data(), t);
    return count;
  }
  if (c->dense) {
    std::int64_t count = 0;
    const std::uint64_t* b = bits(*c);
    for (std::uint32_t t : a.list) count += bit(b, t);
    return count;
  }
  return mergeLists(a.list, tids(*c), nullptr);
}

std::int64_t TidIndex::intersect(const TidSet& a, int item, TidSet& out) const {
  // Cleared before a is read, so a list passed as both a and out would be lost.
  out.list.clear();
  const Column* c = column(item);
  if (c == nullptr || a.count == 0) {
    out.dense = false;
    out.count = 0;
    return 0;
  }
  if (a.dense && c->dense) {
    out.dense = true;
    out.words.resize(words_);
    out.count = verifyAndStore(a.words.data(), bits(*c), out.words.data(), words_);
    // With 25600 transactions a result of 100 stays a bitset (100 * 256 = 25600), and one of 99
    // becomes a list.
    if (!denseWhile(out.count)) toList(out);
    return out.count;
  }
  out.dense = false;
  if (a.dense) {
    for (std::uint32_t t : tids(*c)) {
      if (bit(a.words.data(), t)) out.list.push_back(t);
    }
  } else if (c->dense) {
    const std::uint64_t* b = bits(*c);
    for (std::uint32_t t : a.list) {
      if (bit(b, t)) out.list.push_back(t);
    }
  } else {
    mergeLists(a.list, tids(*c), &out.list);
  }
  out.count = static_cast<std::int64_t>(out.list.size());
  return out.count;
}

bool TidIndex::within(const TidSet& a, int item) const {
  if (a.count == 0) return true;
  const Column* c = column(item);
  // A column with fewer transactions than a cannot hold them all, so the counts alone can settle
  // it.
  if (c == nullptr || c->count < a.count) return false;
  if (a.dense && c->dense) {
    const std::uint64_t* b = bits(*c);
    for (std::size_t w = 0; w < words_; ++w) {
      if ((a.words[w] & ~b[w]) != 0) return false;
    }
    return true;
  }
  if (a.dense) return countWith(a, item) == a.count;
  if (c->dense) {
    const std::uint64_t* b = bits(*c);
    return std::all_of(a.list.begin(), a.list.end(), [&](std::uint32_t t) { return bit(b, t); });
  }
  const std::span<const std::uint32_t> list = tids(*c);
  std::size_t j = 0;
  for (std::uint32_t t : a.list) {
    while (j < list.size() && list[j] < t) ++j;
    if (j == list.size() || list[j] != t) return false;
  }
  return true;
}

void TidIndex::ofItems(std::span<const int> items, TidSet& out) const {
  all(out);
  TidSet next;
  for (int item : items) {
    intersect(out, item, next);
    // intersect may not write into its own input, so the two sets trade places and their buffers
    // are reused. Without items the result stays every transaction.
    std::swap(out, next);
    if (out.count == 0) break;
  }
}

double TidIndex::averageRow() const {
  return transactions_ == 0 ? 0.0 : static_cast<double>(data_.items.size()) / transactions_;
}

void TidIndex::countEach(const TidSet& a, std::span<const int> candidates,
                         std::span<std::int64_t> counts, TidScratch& scratch) const {
  std::fill(counts.begin(), counts.end(), 0);
  if (a.count == 0 || candidates.empty()) return;
  double perItem = 0;
  for (int item : candidates) {
    const Column* c = column(item);
    if (c == nullptr) continue;
    if (a.dense && c->dense) {
      perItem += static_cast<double>(words_) / 4;  // four words a step
    } else if (a.dense) {
      perItem += static_cast<double>(c->count);
    } else {
      perItem += static_cast<double>(a.count) + (c->dense ? 0 : static_cast<double>(c->count));
    }
  }
  // With 6400 transactions (100 words), a bitset a of 3000 and rows of 10 items on average, the
  // walk costs 3000 * 10 + 100 = 30100. A bitset candidate costs 25, so up to 1204 of them are
  // counted one by one.
  if (perItem <= rowsCost(a)) {
    for (std::size_t j = 0; j < candidates.size(); ++j) counts[j] = countWith(a, candidates[j]);
    return;
  }
  std::vector<int>& slot = scratch.slot;
  if (slot.size() < columnOf_.size()) slot.assign(columnOf_.size(), -1);
  for (std::size_t j = 0; j < candidates.size(); ++j) {
    // An item has one slot, so the candidates must be distinct for each position to get its count.
    if (indexed(candidates[j])) slot[static_cast<std::size_t>(candidates[j])] = static_cast<int>(j);
  }
  const auto walk = [&](std::uint32_t t) {
    for (int item : data_.transaction(static_cast<int>(t))) {
      if (item < 0 || static_cast<std::size_t>(item) >= slot.size()) continue;
      const int at = slot[static_cast<std::size_t>(item)];
      if (at >= 0) ++counts[static_cast<std::size_t>(at)];
    }
  };
  a.forEach(walk);
  for (int item : candidates) {
    // Undoing just the candidates' entries keeps slot at -1 between calls without refilling it for
    // every item.
    if (indexed(item)) slot[static_cast<std::size_t>(item)] = -1;
  }
}

double TidIndex::rowsCost(const TidSet& a) const {
  return static_cast<double>(a.count) * averageRow() + (a.dense ? static_cast<double>(words_) : 0);
}

void TidIndex::frequentInRows(const TidSet& a, std::int64_t minimum, std::vector<ItemCount>& out,
                              TidScratch& scratch) const {
  std::vector<std::int64_t>& seen = scratch.seen;
  std::vector<int>& touched = scratch.touched;
  if (seen.size() < columnOf_.size()) seen.assign(columnOf_.size(), 0);
  touched.clear();
  const auto walk = [&](std::uint32_t t) {
    for (int item : data_.transaction(static_cast<int>(t))) {
      if (item < 0 || static_cast<std::size_t>(item) >= seen.size()) continue;
      // The first sighting records the item, so touched holds it once and the untouched counters
      // need no visit later.
      if (seen[static_cast<std::size_t>(item)]++ == 0) touched.push_back(item);
    }
  };
  a.forEach(walk);
  std::sort(touched.begin(), touched.end());
  for (int item : touched) {
    std::int64_t& count = seen[static_cast<std::size_t>(item)];
    if (count >= minimum) out.push_back({item, count});
    // Reset even when the item falls short of the minimum, since the next walk counts up from
    // zero.
    count = 0;
  }
}

}  // namespace apriori::check
