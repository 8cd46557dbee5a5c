#include "mining/designs/eclat/sets.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "mining/designs/popcount.h"

namespace apriori::mining {

namespace {

// The ids of the set bits of a & b (or a & ~b) into `out`.
template <bool kNot>
void extractBits(const std::uint64_t* a, const std::uint64_t* b, std::size_t words,
                 std::uint32_t* out) {
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t v = kNot ? a[w] & ~b[w] : a[w] & b[w];
    const auto base = static_cast<std::uint32_t>(w * 64);
    while (v != 0) {
      *out++ = base + static_cast<std::uint32_t>(std::countr_zero(v));
      v &= v - 1;
    }
  }
}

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

// a - b of two ascending id lists into `out` (room for na ids); stops once
// more than `limit` ids are written (the caller then drops the set). Returns
// the ids written. A merge walks both lists; when b is far longer, each id of
// a is looked up in b by galloping, so that the cost follows the short list.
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
    out[k] = x;  // kept only when x is not in b; k <= i < na, so within room
    k += x < y;
    i += x <= y;
    j += x >= y;
    if (k > limit) return k;
  }
  while (i < na && k <= limit) out[k++] = a[i++];
  return k;
}

}  // namespace

namespace eclat_build {

void rowsOfLists(const SetEntry* entries, std::size_t m, std::size_t rows, std::size_t ids,
                 Arena& arena, EclatClass& child) {
  std::size_t* start = arena.allocate<std::size_t>(rows + 1);
  int* items = arena.allocate<int>(ids);
  std::fill(start, start + rows + 1, 0);
  for (std::size_t k = 0; k < m; ++k) {
    for (std::uint32_t i = 0; i < entries[k].size; ++i) ++start[entries[k].tids()[i] + 1];
  }
  for (std::size_t r = 0; r < rows; ++r) start[r + 1] += start[r];
  // Entries from the last: each row's items descending, as a scan wants.
  for (std::size_t k = m; k-- > 0;) {
    for (std::uint32_t i = 0; i < entries[k].size; ++i)
      items[start[entries[k].tids()[i]]++] = static_cast<int>(k);
  }
  // The fill moved each start to the next row's; move them back.
  for (std::size_t r = rows; r > 0; --r) start[r] = start[r - 1];
  start[0] = 0;
  child.rows = rows;
  child.rowStart = start;
  child.rowItems = items;
}

bool fromBitsets(const ChildRequest& rq, int begin, Workspace& ws, EclatClass& child,
                 std::vector<int>& perfect) {
  const EclatClass& parent = *rq.parent;
  const SetEntry& x = parent.entries[rq.index];
  const std::size_t words = parent.words;
  const std::uint64_t* bx = x.bits();
  for (int j = begin; j < parent.count; ++j) {
    if (j == rq.index) continue;
    ws.supports[static_cast<std::size_t>(j)] =
        static_cast<std::uint32_t>(andPopcount(bx, parent.entries[j].bits(), words));
  }
  Sorter sorted(parent, rq.index, x.support, rq.minSupport, ws, perfect);
  if (!sorted.takeRange(begin)) return false;
  const std::size_t m = ws.kept.size();
  ClassShape shape;
  shape.entries = m;
  shape.tids = sorted.tids;
  shape.diffs = std::uint64_t{x.support} * m - sorted.tids;
  shape.words = words;
  shape.rowLength = static_cast<double>(sorted.tids) / std::max(1u, x.support);
  const EclatForm form = chooseForm(EclatForm::bitsets, rq.rule, shape);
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
      e.size = 0;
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
  if (form == EclatForm::bitsets) {
    child.words = words;
  } else if (form == EclatForm::tidLists) {
    // Rows of their own in the bitsets' numbering: each row's entries.
    rowsOfLists(entries, m, words * 64, sorted.tids, ws.arena, child);
  }
  return true;
}

bool fromDiffsets(const ChildRequest& rq, int begin, Workspace& ws, EclatClass& child,
                  std::vector<int>& perfect) {
  const EclatClass& parent = *rq.parent;
  const SetEntry& x = parent.entries[rq.index];
  const Arena::Mark mark = ws.arena.mark();
  const std::size_t perfectMark = perfect.size();
  // A child set may lose at most this many ids of P + x and stay frequent.
  const std::size_t limit = x.support - rq.minSupport;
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
      if (j < rq.index) {
        perfect.resize(perfectMark);
        ws.arena.release(mark);
        return false;
      }
      perfect.push_back(y.rank);
      continue;
    }
    ws.arena.shrinkLast(out, n);
    entries[m++] = {out, static_cast<std::uint32_t>(n), x.support - static_cast<std::uint32_t>(n),
                    y.rank};
    keptChecks += j < rq.index;
  }
  child = {EclatForm::diffsets, entries, m, keptChecks};
  return true;
}

}  // namespace eclat_build

const char* formName(EclatForm form) {
  switch (form) {
    case EclatForm::bitsets:
      return "bitsets";
    case EclatForm::tidLists:
      return "tid lists";
    case EclatForm::diffsets:
      return "diffsets";
    case EclatForm::automatic:
      break;
  }
  return "automatic";
}

// Entries [from, count) of `c` with their sets (and rows), in memory of
// their own.
std::shared_ptr<const void> copyClass(const EclatClass& c, int from, EclatClass& copy) {
  const auto n = static_cast<std::size_t>(c.count - from);
  std::size_t bytes = 64 + n * sizeof(SetEntry);
  for (int j = from; j < c.count; ++j)
    bytes += c.form == EclatForm::bitsets ? c.words * 8 + 64 : c.entries[j].size * 4 + 8;
  const std::size_t rowItems = c.form == EclatForm::tidLists ? c.rowStart[c.rows] : 0;
  if (c.form == EclatForm::tidLists) bytes += (c.rows + 1) * 8 + rowItems * 4 + 16;
  auto store = std::make_shared<Arena>(bytes);
  SetEntry* entries = store->allocate<SetEntry>(n);
  for (std::size_t k = 0; k < n; ++k) {
    const SetEntry& e = c.entries[static_cast<std::size_t>(from) + k];
    entries[k] = e;
    if (c.form == EclatForm::bitsets) {
      std::uint64_t* bits = store->allocate<std::uint64_t>(c.words, 64);
      std::memcpy(bits, e.bits(), c.words * 8);
      entries[k].set = bits;
    } else {
      std::uint32_t* ids = store->allocate<std::uint32_t>(e.size);
      std::memcpy(ids, e.tids(), std::size_t{e.size} * 4);
      entries[k].set = ids;
    }
  }
  copy = c;
  copy.entries = entries;
  copy.count = static_cast<int>(n);
  copy.firstExtension = std::max(0, c.firstExtension - from);
  if (c.form == EclatForm::tidLists) {
    // Row items stand for entries less `base`; entry j is now j - from.
    std::size_t* start = store->allocate<std::size_t>(c.rows + 1);
    int* items = store->allocate<int>(rowItems);
    std::memcpy(start, c.rowStart, (c.rows + 1) * sizeof(std::size_t));
    std::memcpy(items, c.rowItems, rowItems * sizeof(int));
    copy.rowStart = start;
    copy.rowItems = items;
    copy.base = c.base + from;
  }
  return store;
}

EclatForm chooseForm(EclatForm parent, const FormRule& rule, const ClassShape& shape) {
  if (rule.force != EclatForm::automatic) return rule.force;
  if (parent == EclatForm::diffsets) return EclatForm::diffsets;
  const double m = static_cast<double>(shape.entries);
  const double w = static_cast<double>(shape.words);
  const double t = static_cast<double>(shape.tids);
  const double d = static_cast<double>(shape.diffs);
  // The children's classes: every pair of entries, or every entry's rows
  // but the last one's (it has no candidates).
  double bitCost = m * (m - 1) / 2 * w;
  const double tidCost = m > 1 ? t * (m - 1) / m * shape.rowLength * rule.idCost : 0;
  const double diffCost = (m - 1) * d * rule.idCost;
  if (parent == EclatForm::tidLists) {
    // Diffsets would first list the complement of every set, m s ids, where
    // bitsets of the class's own rows cost m s / 64 words to clear.
    bitCost += m * w;
    return bitCost <= tidCost ? EclatForm::bitsets : EclatForm::tidLists;
  }
  if (bitCost <= tidCost && bitCost <= diffCost) return EclatForm::bitsets;
  return diffCost < tidCost ? EclatForm::diffsets : EclatForm::tidLists;
}

EclatForm rootForm(const FormRule& rule, std::size_t count, std::uint64_t tids, std::size_t words) {
  if (rule.force != EclatForm::automatic) return rule.force;
  if (rule.root != EclatForm::automatic) return rule.root;
  const double m = static_cast<double>(count);
  const double bitCost = (m * (m - 1) / 2 + m) * static_cast<double>(words);
  const double tidCost = static_cast<double>(tids) * rule.rowLength * rule.idCost;
  return bitCost <= tidCost ? EclatForm::bitsets : EclatForm::tidLists;
}

bool buildChild(const ChildRequest& request, Workspace& ws, EclatClass& child,
                std::vector<int>& perfect) {
  using namespace eclat_build;
  const int begin = request.withChecks ? 0 : request.index + 1;
  child = {request.parent->form, nullptr, 0, 0};
  if (request.parent->count <= 1 || begin >= request.parent->count) return true;
  if (ws.supports.size() < static_cast<std::size_t>(request.parent->count))
    ws.supports.resize(static_cast<std::size_t>(request.parent->count));
  switch (request.parent->form) {
    case EclatForm::bitsets:
      return fromBitsets(request, begin, ws, child, perfect);
    case EclatForm::tidLists:
      return fromTidLists(request, begin, ws, child, perfect);
    case EclatForm::diffsets:
    case EclatForm::automatic:
      break;
  }
  return fromDiffsets(request, begin, ws, child, perfect);
}

}  // namespace apriori::mining
