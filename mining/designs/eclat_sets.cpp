#include "mining/designs/eclat_sets.h"

#include <algorithm>
#include <bit>
#include <new>

#include "mining/designs/popcount.h"

namespace {

constexpr std::size_t kFirstBlock = std::size_t{1} << 18;

// The first position at or after `from` in b[0, nb) whose id is not below x:
// steps of doubling length, then a binary search within the last one.
std::size_t gallop(const std::uint32_t* b, std::size_t from, std::size_t nb, std::uint32_t x) {
  std::size_t step = 1, hi = from;
  while (hi < nb && b[hi] < x) {
    from = hi + 1;
    hi += step;
    step *= 2;
  }
  return static_cast<std::size_t>(std::lower_bound(b + from, b + std::min(hi, nb), x) - b);
}

// a - b of two ascending id lists into `out`; stops once more than `limit`
// ids are written (the caller then drops the set). Returns the ids written.
// A merge walks both lists; when b is far longer, each id of a is looked up
// in b by galloping, so that the cost follows the short list.
std::size_t difference(const std::uint32_t* a, std::size_t na, const std::uint32_t* b,
                       std::size_t nb, std::uint32_t* out, std::size_t limit) {
  std::size_t i = 0, j = 0, k = 0;
  if (nb > 16 * na) {
    for (; i < na && k <= limit; ++i) {
      j = gallop(b, j, nb, a[i]);
      if (j == nb || b[j] != a[i]) out[k++] = a[i];
    }
    return k;
  }
  while (i < na && j < nb) {
    const std::uint32_t x = a[i], y = b[j];
    out[k] = x;  // kept only when x is not in b
    k += x < y;
    i += x <= y;
    j += x >= y;
    if (k > limit) return k;
  }
  while (i < na && k <= limit) out[k++] = a[i++];
  return k;
}

// The ids of the set bits of a & b (or a & ~b) into `out`.
template <bool kNot>
void extractBits(const std::uint64_t* a, const std::uint64_t* b, std::size_t words,
                 std::uint32_t* out) {
  for (std::size_t w = 0; w < words; ++w) {
    // With a = 1110 and b = 0110 in binary, the AND form yields ids 1 and 2, the other form id 3.
    // The caller must give `out` room for exactly that many ids, as nothing here checks it.
    std::uint64_t v = kNot ? a[w] & ~b[w] : a[w] & b[w];
    const auto base = static_cast<std::uint32_t>(w * 64);
    while (v != 0) {
      *out++ = base + static_cast<std::uint32_t>(std::countr_zero(v));
      // Clears the lowest set bit, so ids come out ascending, which the merges of diffsets and the
      // row scans rely on.
      v &= v - 1;
    }
  }
}

// Sorts candidates by their supports in ws.supports: the frequent ones into
// ws.kept, those as frequent as the node into `perfect`. take() is false
// when a checked one (before `index`) is perfect.
class Sorter {
 public:
  Sorter(const EclatClass& parent, int index, std::uint32_t support, std::uint32_t minSupport,
         Workspace& ws, std::vector<int>& perfect)
      : parent_(parent),
        index_(index),
        support_(support),
        minSupport_(minSupport),
        ws_(ws),
        perfect_(perfect),
        perfectMark_(perfect.size()) {
    ws.kept.clear();
  }
  bool take(int j) {
    const std::uint32_t s = ws_.supports[static_cast<std::size_t>(j)];
    if (s < minSupport_) return true;
    if (s == support_) {
      if (j < index_) {
        perfect_.resize(perfectMark_);
        return false;
      }
      perfect_.push_back(parent_.entries[j].rank);
      return true;
    }
    ws_.kept.push_back(j);
    keptChecks += j < index_;
    tids += s;
    return true;
  }
  // Every candidate in [begin, count) but the index.
  bool takeRange(int begin) {
    for (int j = begin; j < parent_.count; ++j) {
      if (j != index_ && !take(j)) return false;
    }
    return true;
  }

  int keptChecks = 0;      // kept entries ranked before the extension
  std::uint64_t tids = 0;  // ids in the kept sets

 private:
  const EclatClass& parent_;
  int index_;
  std::uint32_t support_, minSupport_;
  Workspace& ws_;
  std::vector<int>& perfect_;
  std::size_t perfectMark_;
};

bool fromBitsets(const SetSpace& space, const ChildRequest& rq, int begin, Workspace& ws,
                 EclatClass& child, std::vector<int>& perfect) {
  const EclatClass& parent = *rq.parent;
  const SetEntry& x = parent.entries[rq.index];
  const std::size_t words = space.words;
  const std::uint64_t* bx = x.bits();
  for (int j = begin; j < parent.count; ++j) {
    if (j == rq.index) continue;
    ws.supports[static_cast<std::size_t>(j)] =
        static_cast<std::uint32_t>(andPopcount(bx, parent.entries[j].bits(), words));
  }
  Sorter sorted(parent, rq.index, x.support, rq.minSupport, ws, perfect);
  if (!sorted.takeRange(begin)) return false;
  const std::size_t m = ws.kept.size();
  const std::uint64_t diffs = std::uint64_t{x.support} * m - sorted.tids;
  const EclatForm form = chooseForm(EclatForm::bitsets, rq.rule, m, sorted.tids, diffs, words);
  SetEntry* entries = ws.arena.allocate<SetEntry>(m);
  for (std::size_t k = 0; k < m; ++k) {
    const SetEntry& y = parent.entries[ws.kept[k]];
    const std::uint32_t s = ws.supports[static_cast<std::size_t>(ws.kept[k])];
    const std::uint64_t* by = y.bits();
    SetEntry& e = entries[k];
    e.rank = y.rank;
    e.support = s;
    if (form == EclatForm::bitsets) {
      std::uint64_t* out = ws.arena.allocate<std::uint64_t>(words, 64);
      for (std::size_t w = 0; w < words; ++w) out[w] = bx[w] & by[w];
      e.set = out;
    } else if (form == EclatForm::tidLists) {
      std::uint32_t* out = ws.arena.allocate<std::uint32_t>(s);
      extractBits<false>(bx, by, words, out);
      e.set = out;
      e.size = s;
    } else {
      std::uint32_t* out = ws.arena.allocate<std::uint32_t>(x.support - s);
      extractBits<true>(bx, by, words, out);
      e.set = out;
      e.size = x.support - s;
    }
  }
  child = {form, entries, static_cast<int>(m), sorted.keptChecks};
  return true;
}

// The first of the ascending p[0, n) not below `key`, without branches to
// mispredict (rows are short, and a branchy search costs a miss a step).
const int* lowerBound(const int* p, std::size_t n, int key) {
  if (n == 0) return p;
  while (n > 1) {
    const std::size_t half = n / 2;
    p = p[half] < key ? p + half : p;
    n -= half;
  }
  return p + (*p < key);
}

// Occurrence deliver: one scan of the rows of P + x counts (and later fills)
// every candidate. ws.slot maps a candidate's rank to where it goes. The rows
// are far apart in memory: each is fetched some rows ahead of its use.
template <class Place, class Visit>
void scanRows(const SetSpace& space, const SetEntry& x, int minRank, int maxRank, Place&& place,
              Visit&& visit) {
  constexpr std::uint32_t kAhead = 8;
  const std::uint32_t* tids = x.tids();
  const int* ranks = space.rowRanks.data();
  const std::size_t* start = space.rowStart.data();
  for (std::uint32_t k = 0; k < x.size; ++k) {
    if (k + 2 * kAhead < x.size) __builtin_prefetch(start + tids[k + 2 * kAhead]);
    if (k + kAhead < x.size) __builtin_prefetch(ranks + start[tids[k + kAhead]]);
    const std::uint32_t t = tids[k];
    const int* p = ranks + start[t];
    const int* end = ranks + start[t + 1];
    p = lowerBound(p, static_cast<std::size_t>(end - p), minRank);
    for (; p != end && *p <= maxRank; ++p) {
      const int at = place(*p);
      if (at >= 0) visit(at, t);
    }
  }
}

// At most this many (candidate, id) pairs are kept from the counting scan
// to fill the sets from; beyond, the rows are scanned a second time.
constexpr std::size_t kMaxHits = std::size_t{1} << 21;

bool fromTidLists(const SetSpace& space, const ChildRequest& rq, int begin, Workspace& ws,
                  EclatClass& child, std::vector<int>& perfect) {
  const EclatClass& parent = *rq.parent;
  const SetEntry& x = parent.entries[rq.index];
  const int last = parent.count - 1;
  if (begin == rq.index) ++begin;
  const int minRank = parent.entries[begin].rank;
  const int maxRank = parent.entries[last == rq.index ? last - 1 : last].rank;
  // A class of consecutive ranks (the root's) finds a candidate by
  // subtraction and counts by rank, so that a child costs what its rows hold,
  // not what the class holds: the root of sparse data has thousands of items.
  const int base = parent.entries[0].rank;
  const bool consecutive = parent.entries[last].rank - base == last;
  std::uint32_t* supports = ws.supports.data();
  std::vector<std::uint64_t>& hits = ws.hits;
  hits.clear();
  bool allHits = true;
  const auto record = [&](int j, std::uint32_t t) {
    if (hits.size() < kMaxHits)
      hits.push_back(std::uint64_t{static_cast<std::uint32_t>(j)} << 32 | t);
    else
      allHits = false;
  };
  Sorter sorted(parent, rq.index, x.support, rq.minSupport, ws, perfect);
  std::vector<int>& touched = ws.touched;
  if (consecutive) {
    touched.clear();
    const auto place = [&](int r) { return r - base == rq.index ? -1 : r - base; };
    std::uint32_t* counts = ws.counts.data();
    scanRows(space, x, minRank, maxRank, place, [&](int j, std::uint32_t t) {
      if (counts[j]++ == 0) touched.push_back(j);
      record(j, t);
    });
    std::sort(touched.begin(), touched.end());
    for (int j : touched) {
      supports[j] = counts[j];
      counts[j] = 0;
    }
    for (int j : touched) {
      if (!sorted.take(j)) return false;
    }
  } else {
    for (int j = begin; j <= last; ++j) {
      if (j == rq.index) continue;
      ws.slot[static_cast<std::size_t>(parent.entries[j].rank)] = j;
      supports[j] = 0;
    }
    const auto place = [&](int r) { return ws.slot[static_cast<std::size_t>(r)]; };
    scanRows(space, x, minRank, maxRank, place, [&](int j, std::uint32_t t) {
      ++supports[j];
      record(j, t);
    });
    for (int j = begin; j <= last; ++j)
      ws.slot[static_cast<std::size_t>(parent.entries[j].rank)] = -1;
    if (!sorted.takeRange(begin)) return false;
  }
  const std::size_t m = ws.kept.size();
  const std::uint64_t diffs = std::uint64_t{x.support} * m - sorted.tids;
  const std::size_t words = space.words;
  const EclatForm form = chooseForm(EclatForm::tidLists, rq.rule, m, sorted.tids, diffs, words);
  SetEntry* entries = ws.arena.allocate<SetEntry>(m);
  ws.idCursors.resize(m);
  ws.bitCursors.resize(m);
  // Where each candidate's ids go: by candidate for the recorded hits, by
  // rank for a second scan.
  std::vector<int>& keptAt = ws.keptAt;
  if (keptAt.size() < static_cast<std::size_t>(parent.count))
    keptAt.resize(static_cast<std::size_t>(parent.count));
  if (consecutive) {
    for (int j : touched) keptAt[static_cast<std::size_t>(j)] = -1;
  } else {
    for (int j = begin; j <= last; ++j) keptAt[static_cast<std::size_t>(j)] = -1;
  }
  for (std::size_t k = 0; k < m; ++k) {
    const int j = ws.kept[k];
    const SetEntry& y = parent.entries[j];
    const std::uint32_t s = supports[j];
    keptAt[static_cast<std::size_t>(j)] = static_cast<int>(k);
    if (form == EclatForm::diffsets) {
      // One id more: the merge writes each id before it knows it is kept.
      std::uint32_t* out = ws.arena.allocate<std::uint32_t>(x.support - s + 1);
      difference(x.tids(), x.size, y.tids(), y.size, out, x.size);
      entries[k] = {out, x.support - s, s, y.rank};
    } else if (form == EclatForm::tidLists) {
      std::uint32_t* out = ws.arena.allocate<std::uint32_t>(s);
      ws.idCursors[k] = out;
      entries[k] = {out, s, s, y.rank};
    } else {
      std::uint64_t* out = ws.arena.allocate<std::uint64_t>(words, 64);
      std::fill(out, out + words, 0);
      ws.bitCursors[k] = out;
      entries[k] = {out, 0, s, y.rank};
    }
  }
  child = {form, entries, static_cast<int>(m), sorted.keptChecks};
  if (form == EclatForm::diffsets) return true;
  std::uint32_t** at = ws.idCursors.data();
  std::uint64_t** bits = ws.bitCursors.data();
  const auto put = [&](int k, std::uint32_t t) {
    if (form == EclatForm::tidLists)
      *at[k]++ = t;
    else
      bits[k][t >> 6] |= std::uint64_t{1} << (t & 63);
  };
  if (allHits) {
    for (const std::uint64_t hit : hits) {
      const int k = keptAt[static_cast<std::size_t>(hit >> 32)];
      if (k >= 0) put(k, static_cast<std::uint32_t>(hit));
    }
    return true;
  }
  for (std::size_t k = 0; k < m; ++k)
    ws.slot[static_cast<std::size_t>(entries[k].rank)] = static_cast<int>(k);
  const auto place = [&](int r) { return ws.slot[static_cast<std::size_t>(r)]; };
  scanRows(space, x, minRank, maxRank, place, put);
  for (std::size_t k = 0; k < m; ++k) ws.slot[static_cast<std::size_t>(entries[k].rank)] = -1;
  return true;
}

// Subtracts x's diffset from each candidate's and reads the support off the size of the result.
// The parent's own set is not needed.
bool fromDiffsets(const ChildRequest& rq, int begin, Workspace& ws, EclatClass& child,
                  std::vector<int>& perfect) {
  const EclatClass& parent = *rq.parent;
  const SetEntry& x = parent.entries[rq.index];
  // Taken before the entries are allocated, so a release to it drops the whole unfinished class.
  const Arena::Mark mark = ws.arena.mark();
  const std::size_t perfectMark = perfect.size();
  // A child set may lose at most this many ids of P + x and stay frequent.
  const std::size_t limit = x.support - rq.minSupport;
  // Sized for the worst case, because the sets are allocated behind it and it can no longer be
  // shrunk once they are.
  SetEntry* entries = ws.arena.allocate<SetEntry>(static_cast<std::size_t>(parent.count));
  int m = 0, keptChecks = 0;
  for (int j = begin; j < parent.count; ++j) {
    if (j == rq.index) continue;
    const SetEntry& y = parent.entries[j];
    std::uint32_t* out = ws.arena.allocate<std::uint32_t>(y.size);
    const std::size_t n = difference(y.tids(), y.size, x.tids(), x.size, out, limit);
    if (n > limit || n == 0) ws.arena.shrinkLast(out, 0);
    if (n > limit) continue;
    if (n == 0) {
      // y holds every row of P + x. Ranked before x, it ends the node: the ranks appended here and
      // the arena memory are rolled back, and `child` stays the empty class that buildChild set.
      if (j < rq.index) {
        perfect.resize(perfectMark);
        ws.arena.release(mark);
        return false;
      }
      perfect.push_back(y.rank);
      continue;
    }
    // Must come before the next allocation, since the room for y.size ids was only an upper bound
    // and shrinkLast moves the arena's end.
    ws.arena.shrinkLast(out, n);
    entries[m++] = {out, static_cast<std::uint32_t>(n), x.support - static_cast<std::uint32_t>(n),
                    y.rank};
    // Candidates come in ascending position, so the kept checks lie at the front and their number
    // serves as the child's firstExtension.
    keptChecks += j < rq.index;
  }
  child = {EclatForm::diffsets, entries, m, keptChecks};
  return true;
}

}  // namespace

std::size_t Arena::bytes() const {
  std::size_t total = 0;
  for (const Block& block : blocks_) total += block.size;
  return total;
}

void* Arena::grow(std::size_t bytes, std::size_t align) {
  while (current_ < blocks_.size()) {
    const Block& block = blocks_[current_];
    const std::size_t at = (used_ + align - 1) & ~(align - 1);
    if (at + bytes <= block.size) {
      used_ = at + bytes;
      return block.data.get() + at;
    }
    if (current_ + 1 == blocks_.size()) break;
    ++current_;
    used_ = 0;
  }
  const std::size_t last = blocks_.empty() ? 0 : blocks_.back().size;
  const std::size_t size = std::max({kFirstBlock, 2 * last, bytes + 64});
  Block block;
  block.data.reset(static_cast<std::byte*>(::operator new[](size, std::align_val_t{64})));
  block.size = size;
  blocks_.push_back(std::move(block));
  current_ = blocks_.size() - 1;
  used_ = bytes;
  return blocks_.back().data.get();
}

EclatForm chooseForm(EclatForm parent, const FormRule& rule, std::size_t m, std::uint64_t tids,
                     std::uint64_t diffs, std::size_t words) {
  if (rule.force != EclatForm::automatic) return rule.force;
  if (parent == EclatForm::diffsets) return EclatForm::diffsets;
  const double size = static_cast<double>(m);
  const double pairs = size * (size - 1) / 2;
  const double w = static_cast<double>(words);
  const double t = static_cast<double>(tids);
  const double d = static_cast<double>(diffs);
  const double scan = rule.rowLength * rule.idCost;  // one id's row in a scan
  // The children's classes: every pair of entries, or every entry's rows
  // but the last one's (it has no candidates).
  double bitCost = pairs * w;
  double tidCost = size > 1 ? t * (size - 1) / size * scan : 0;
  double diffCost = (size - 1) * d * rule.idCost;
  if (parent == EclatForm::tidLists) {
    // Building this class from a scan of its rows (m s = T + D ids): the
    // scan that fills tid lists or bitsets, or one merge per diffset.
    const double fill = (t + d) / std::max(1.0, size) * scan;
    bitCost += size * w + fill;
    tidCost += fill;
    diffCost += (size * (t + d) / std::max(1.0, size) + t) * rule.idCost;
  }
  if (bitCost <= tidCost && bitCost <= diffCost) return EclatForm::bitsets;
  return diffCost < tidCost ? EclatForm::diffsets : EclatForm::tidLists;
}

EclatForm rootForm(const FormRule& rule, std::size_t count, std::uint64_t tids, std::size_t words) {
  if (rule.force != EclatForm::automatic) return rule.force;
  const double size = static_cast<double>(count);
  const double w = static_cast<double>(words);
  const double bitCost = (size * (size - 1) / 2 + size) * w;
  const double tidCost = static_cast<double>(tids) * rule.rowLength * rule.idCost;
  return bitCost <= tidCost ? EclatForm::bitsets : EclatForm::tidLists;
}

bool buildChild(const SetSpace& space, const ChildRequest& request, Workspace& ws,
                EclatClass& child, std::vector<int>& perfect) {
  const int begin = request.withChecks ? 0 : request.index + 1;
  child = {request.parent->form, nullptr, 0, 0};
  if (request.parent->count <= 1 || begin >= request.parent->count) return true;
  if (ws.supports.size() < static_cast<std::size_t>(request.parent->count))
    ws.supports.resize(static_cast<std::size_t>(request.parent->count));
  switch (request.parent->form) {
    case EclatForm::bitsets:
      return fromBitsets(space, request, begin, ws, child, perfect);
    case EclatForm::tidLists:
      return fromTidLists(space, request, begin, ws, child, perfect);
    case EclatForm::diffsets:
    case EclatForm::automatic:
      break;
  }
  return fromDiffsets(request, begin, ws, child, perfect);
}

EclatClass buildRoot(const SetSpace& space, std::span<const std::size_t> tidStart,
                     std::span<const std::uint32_t> tids, std::span<const int> ranks,
                     EclatForm form, Arena& arena) {
  const std::size_t m = ranks.size();
  SetEntry* entries = arena.allocate<SetEntry>(m);
  const auto n = static_cast<std::uint32_t>(space.numTransactions);
  for (std::size_t k = 0; k < m; ++k) {
    const auto r = static_cast<std::size_t>(ranks[k]);
    const std::uint32_t* list = tids.data() + tidStart[r];
    const auto size = static_cast<std::uint32_t>(tidStart[r + 1] - tidStart[r]);
    SetEntry& e = entries[k];
    e.rank = ranks[k];
    e.support = size;
    if (form == EclatForm::tidLists) {
      e.set = list;
      e.size = size;
    } else if (form == EclatForm::bitsets) {
      std::uint64_t* bits = arena.allocate<std::uint64_t>(space.words, 64);
      std::fill(bits, bits + space.words, 0);
      for (std::uint32_t i = 0; i < size; ++i)
        bits[list[i] >> 6] |= std::uint64_t{1} << (list[i] & 63);
      e.set = bits;
    } else {
      // The diffset of an item from the empty prefix: the rows without it.
      std::uint32_t* out = arena.allocate<std::uint32_t>(n - size);
      std::uint32_t at = 0, w = 0;
      for (std::uint32_t t = 0; t < n; ++t) {
        if (at < size && list[at] == t)
          ++at;
        else
          out[w++] = t;
      }
      e.set = out;
      e.size = n - size;
    }
  }
  return {form, entries, static_cast<int>(m), 0};
}
