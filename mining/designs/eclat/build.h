// Pieces shared by the builders of eclat classes (sets.cpp for bitsets
// and diffsets, occurrence.cpp for tid lists): the sorting of
// candidates, the merge of id lists and the builders themselves.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mining/designs/eclat/sets.h"

namespace eclat_build {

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

// The first position at or after `from` in b[0, nb) whose id is not below x:
// steps of doubling length, then a binary search within the last one.
inline std::size_t gallop(const std::uint32_t* b, std::size_t from, std::size_t nb,
                          std::uint32_t x) {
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
inline std::size_t difference(const std::uint32_t* a, std::size_t na, const std::uint32_t* b,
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

// The rows of a tid-list class from its m entries' lists (ids below
// `rows`, `ids` in all): each row's entries, descending, in `arena`.
void rowsOfLists(const SetEntry* entries, std::size_t m, std::size_t rows, std::size_t ids,
                 Arena& arena, EclatClass& child);

bool fromBitsets(const ChildRequest& rq, int begin, Workspace& ws, EclatClass& child,
                 std::vector<int>& perfect);
bool fromTidLists(const ChildRequest& rq, int begin, Workspace& ws, EclatClass& child,
                  std::vector<int>& perfect);
bool fromDiffsets(const ChildRequest& rq, int begin, Workspace& ws, EclatClass& child,
                  std::vector<int>& perfect);

}  // namespace eclat_build
