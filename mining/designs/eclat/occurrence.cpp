// Tid-list classes, built by occurrence deliver over the parent's rows (see
// sets.h): one scan of the rows of P + x counts every candidate and
// records where it met each; the kept ones are then filled from that record.
#include <algorithm>

#include "mining/designs/eclat/sets.h"

namespace apriori::mining {

namespace {

// The same budget for the root's buckets: ids of 4 bytes.
constexpr std::size_t kMaxBucketIds = std::size_t{1} << 22;

// visit(j, r) for every candidate j met in the rows of entry x, r counting
// those rows from 0 (the child's numbering), each row's candidates in
// descending order. Rows hold descending items, x among them: the
// candidates above x are the row's first items, up to x, so no search
// finds where they begin, and what lies below x (at the root, every item
// that is not frequent) is read only when the entries before x are checked.
// Rows far apart in memory (the data's, at the root) are fetched some rows
// ahead of their use.
template <class Visit>
void scanRows(const EclatClass& c, const SetEntry& x, int index, int begin, Visit&& visit) {
  constexpr std::uint32_t kAhead = 8;
  const std::uint32_t* tids = x.tids();
  const int* items = c.rowItems;
  const std::size_t* start = c.rowStart;
  const int lo = begin + c.base;
  const int hi = c.count - 1 + c.base;
  const int self = index + c.base;
  for (std::uint32_t r = 0; r < x.size; ++r) {
    if (r + 2 * kAhead < x.size) __builtin_prefetch(start + tids[r + 2 * kAhead]);
    if (r + kAhead < x.size) __builtin_prefetch(items + start[tids[r + kAhead]]);
    const std::uint32_t t = tids[r];
    const int* p = items + start[t];
    // Above the entries: the root's items in every row (perfect extensions).
    while (*p > hi) ++p;
    for (; *p != self; ++p) visit(*p - c.base, r);
    if (lo < self) {
      const int* end = items + start[t + 1];
      for (++p; p != end && *p >= lo; ++p) visit(*p - c.base, r);
    }
  }
}

}  // namespace

}  // namespace apriori::mining

namespace apriori::mining::eclat_build {

bool fromTidLists(const ChildRequest& rq, int begin, Workspace& ws, EclatClass& child,
                  std::vector<int>& perfect) {
  const EclatClass& parent = *rq.parent;
  const SetEntry& x = parent.entries[rq.index];
  const std::uint32_t rows = x.support;
  std::uint32_t* supports = ws.supports.data();
  std::uint32_t* counts = ws.counts.data();
  std::vector<int>& touched = ws.touched;
  std::vector<std::uint64_t>& hits = ws.hits;
  if (touched.size() < static_cast<std::size_t>(parent.count))
    touched.resize(static_cast<std::size_t>(parent.count));
  std::size_t met = 0;          // touched[0, met): the candidates met
  std::size_t frequentMet = 0;  // touched[0, frequentMet): the frequent ones, ascending
  hits.clear();
  // How the kept sets are filled once the counts are known.
  enum class Fill { buckets, hits, rescan } fill = Fill::hits;
  // Occurrence deliver into buckets (the root's candidates, when they fit
  // the budget): candidate j's rows go straight to its own stretch of
  // ws.buckets, as long as its list at the root, so that its set is ready
  // when it is kept and nothing is read again for the others.
  const std::size_t* bucketAt = nullptr;
  std::uint32_t* buckets = nullptr;
  std::size_t origin = 0;
  Sorter sorted(parent, rq.index, x.support, rq.minSupport, ws, perfect);
  if (parent.pairCounts != nullptr) {
    // The root's pairs were counted from the rows in one pass: a child
    // scans its rows only to fill the sets it keeps, and one that keeps
    // none (most of them, at high supports) reads no row at all.
    const auto f = static_cast<std::size_t>(parent.count);
    const auto pair = [&](std::size_t a, std::size_t b) {
      return parent.pairCounts[a * (2 * f - a - 1) / 2 + (b - a - 1)];
    };
    const auto i = static_cast<std::size_t>(rq.index);
    for (int j = begin; j < parent.count; ++j) {
      const auto at = static_cast<std::size_t>(j);
      if (j != rq.index) supports[j] = at < i ? pair(at, i) : pair(i, at);
      if (j != rq.index && supports[j] >= rq.minSupport) touched[met++] = j;
    }
    frequentMet = met;
    fill = Fill::rescan;
  } else {
    int* seen = touched.data();
    if (parent.listStart != nullptr &&
        parent.listStart[parent.count] - parent.listStart[0] <= kMaxBucketIds) {
      const std::size_t ids = parent.listStart[parent.count] - parent.listStart[0];
      if (ws.buckets.size() < ids) ws.buckets.resize(ids);
      buckets = ws.buckets.data();
      bucketAt = parent.listStart;
      origin = parent.listStart[0];
      fill = Fill::buckets;
      scanRows(parent, x, rq.index, begin, [&](int j, std::uint32_t r) {
        const std::uint32_t c = counts[j]++;
        if (c == 0) seen[met++] = j;
        buckets[bucketAt[j] - origin + c] = r;
      });
    } else {
      scanRows(parent, x, rq.index, begin, [&](int j, std::uint32_t r) {
        if (counts[j]++ == 0) seen[met++] = j;
        if (hits.size() < kMaxHits)
          hits.push_back(std::uint64_t{static_cast<std::uint32_t>(j)} << 32 | r);
        else
          fill = Fill::rescan;
      });
    }
    // Only the frequent ones need the rank order (the Sorter takes them in
    // it); on sparse data they are a few of the candidates met, so sorting
    // them alone saves most of the sort. The rest stay behind them, to be
    // reset below.
    frequentMet = static_cast<std::size_t>(std::partition(seen, seen + met,
                                                          [&](int j) {
                                                            supports[j] = counts[j];
                                                            counts[j] = 0;
                                                            return supports[j] >= rq.minSupport;
                                                          }) -
                                           seen);
    std::sort(seen, seen + frequentMet);
  }
  for (std::size_t k = 0; k < frequentMet; ++k) {
    if (!sorted.take(touched[k])) return false;
  }

  const std::size_t m = ws.kept.size();
  ClassShape shape;
  shape.entries = m;
  shape.tids = sorted.tids;
  shape.diffs = std::uint64_t{rows} * m - sorted.tids;
  shape.words = (std::size_t{rows} + 63) / 64;
  shape.rowLength = static_cast<double>(sorted.tids) / std::max(1u, rows);
  const EclatForm form = chooseForm(EclatForm::tidLists, rq.rule, shape);
  child = {form, nullptr, static_cast<int>(m), sorted.keptChecks};
  if (m == 0) return true;
  SetEntry* entries = ws.arena.allocate<SetEntry>(m);
  child.entries = entries;

  if (fill == Fill::buckets) {
    // Every kept set is in its bucket, rows ascending.
    const auto listOf = [&](std::size_t k) {
      return buckets + (bucketAt[static_cast<std::size_t>(ws.kept[k])] - origin);
    };
    if (form == EclatForm::bitsets) {
      child.words = shape.words;
      for (std::size_t k = 0; k < m; ++k) {
        const std::uint32_t s = supports[ws.kept[k]];
        std::uint64_t* bits = ws.arena.allocate<std::uint64_t>(shape.words, 64);
        std::fill(bits, bits + shape.words, 0);
        const std::uint32_t* list = listOf(k);
        for (std::uint32_t i = 0; i < s; ++i)
          bits[list[i] >> 6] |= std::uint64_t{1} << (list[i] & 63);
        entries[k] = {bits, 0, s, parent.entries[ws.kept[k]].rank};
      }
      return true;
    }
    std::uint32_t* lists = ws.arena.allocate<std::uint32_t>(sorted.tids);
    for (std::size_t k = 0, at = 0; k < m; ++k) {
      const std::uint32_t s = supports[ws.kept[k]];
      std::copy(listOf(k), listOf(k) + s, lists + at);
      entries[k] = {lists + at, s, s, parent.entries[ws.kept[k]].rank};
      at += s;
    }
    rowsOfLists(entries, m, rows, sorted.tids, ws.arena, child);
    return true;
  }

  std::vector<int>& keptAt = ws.keptAt;
  if (keptAt.size() < static_cast<std::size_t>(parent.count))
    keptAt.resize(static_cast<std::size_t>(parent.count));
  if (parent.pairCounts != nullptr) {
    // The scan below meets every candidate, counted or not.
    std::fill(keptAt.begin() + begin, keptAt.begin() + parent.count, -1);
  } else {
    for (std::size_t k = 0; k < met; ++k) keptAt[static_cast<std::size_t>(touched[k])] = -1;
  }
  for (std::size_t k = 0; k < m; ++k)
    keptAt[static_cast<std::size_t>(ws.kept[k])] = static_cast<int>(k);
  // Every (kept entry, row) met, rows in order, entries descending within a row.
  const auto forEachKept = [&](auto&& visit) {
    if (fill == Fill::hits) {
      for (const std::uint64_t hit : hits) {
        const int k = keptAt[static_cast<std::size_t>(hit >> 32)];
        if (k >= 0) visit(k, static_cast<std::uint32_t>(hit));
      }
    } else {
      scanRows(parent, x, rq.index, begin, [&](int j, std::uint32_t r) {
        const int k = keptAt[static_cast<std::size_t>(j)];
        if (k >= 0) visit(k, r);
      });
    }
  };

  if (form == EclatForm::bitsets) {
    const std::size_t words = shape.words;
    child.words = words;
    for (std::size_t k = 0; k < m; ++k) {
      std::uint64_t* bits = ws.arena.allocate<std::uint64_t>(words, 64);
      std::fill(bits, bits + words, 0);
      entries[k] = {bits, 0, supports[ws.kept[k]], parent.entries[ws.kept[k]].rank};
    }
    forEachKept([&](int k, std::uint32_t r) {
      const_cast<std::uint64_t*>(entries[k].bits())[r >> 6] |= std::uint64_t{1} << (r & 63);
    });
    return true;
  }

  // Tid lists in the child's numbering, with the child's own rows: each
  // row's kept entries.
  std::uint32_t* lists = ws.arena.allocate<std::uint32_t>(sorted.tids);
  ws.idCursors.resize(m);
  for (std::size_t k = 0, at = 0; k < m; ++k) {
    const std::uint32_t s = supports[ws.kept[k]];
    ws.idCursors[k] = lists + at;
    entries[k] = {lists + at, s, s, parent.entries[ws.kept[k]].rank};
    at += s;
  }
  std::uint32_t** cursor = ws.idCursors.data();
  std::size_t* start = ws.arena.allocate<std::size_t>(std::size_t{rows} + 1);
  int* items = ws.arena.allocate<int>(sorted.tids);
  std::size_t filled = 0;
  std::uint32_t row = 0;
  start[0] = 0;
  forEachKept([&](int k, std::uint32_t r) {
    while (row < r) start[++row] = filled;
    items[filled++] = k;
    *cursor[k]++ = r;
  });
  while (row < rows) start[++row] = filled;
  child.rows = rows;
  child.rowStart = start;
  child.rowItems = items;
  return true;
}

}  // namespace apriori::mining::eclat_build
