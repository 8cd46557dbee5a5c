#include "mining/designs/eclat_tasks.h"

#include <omp.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using Part = ItemsetReceiver::Part;

// Work handed out: children [begin, end) of `cls` below `prefix`.
struct Given {
  Prefix prefix;
  std::shared_ptr<const void> owner;  // keeps cls alive
  EclatClass cls;
  int begin = 0, end = 0;
  Part* part = nullptr;
};

void closeQuietly(SearchShared& shared, Part& part) {
  shared.errors->run([&] { shared.out->close(part); });
}

Workspace& workspaceHere(SearchShared& shared) {
  return *shared.workspaces[static_cast<std::size_t>(omp_get_thread_num())];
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

void runGiven(SearchShared& shared, Given* raw) {
  const std::unique_ptr<Given> given(raw);
  shared.busy.fetch_add(1, std::memory_order_relaxed);
  shared.pending.fetch_sub(1, std::memory_order_relaxed);
  Part* tail = given->part;
  shared.errors->run([&] {
    if (shared.stopped()) return;
    Walker walker(shared, workspaceHere(shared), tail, given->prefix);
    walker.children(given->cls, given->begin, given->end, given->owner);
  });
  closeQuietly(shared, *tail);
  shared.busy.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace

void Walker::offerWork() {
  if (!shared_.wantsWork()) return;
  for (std::size_t f = 0; f < frames_.size(); ++f) {
    const Frame& frame = *frames_[f];
    const int left = frame.end - frame.next;
    if (left > 0) return give(f, frame.next + left / 2);
  }
}

void Walker::give(std::size_t f, int from) {
  Frame& frame = *frames_[f];
  auto given = std::make_unique<Given>();
  const auto depth = static_cast<std::ptrdiff_t>(frame.depth);
  given->prefix.items.assign(itemset_.begin(), itemset_.begin() + depth);
  given->prefix.perfect.assign(perfect_.begin(),
                               perfect_.begin() + static_cast<std::ptrdiff_t>(frame.perfect));
  if (frame.owner) {
    given->owner = frame.owner;
    given->cls = *frame.c;
    given->begin = from;
    given->end = frame.end;
  } else {
    // Closed and maximal check the entries before the children too.
    const int copyFrom = shared_.target == Target::all ? from : 0;
    given->owner = copyClass(*frame.c, copyFrom, given->cls);
    given->begin = from - copyFrom;
    given->end = frame.end - copyFrom;
  }
  // The new part goes right after the part delivered into now: the loop's
  // children still to come land there (or in parts split off it), since no
  // deeper loop of the path has handed anything out (see eclat_tasks.h).
  Part* at = tail_;
  if (frame.after == nullptr) {
    const std::vector<Part*> parts = shared_.out->split(*at, 2);
    given->part = parts[0];
    frame.after = parts[1];
  } else {
    given->part = shared_.out->split(*at, 1)[0];
  }
  frame.end = from;
  ++ws_.tasks;
  shared_.pending.fetch_add(1, std::memory_order_relaxed);
  SearchShared* shared = &shared_;
  Given* raw = given.release();
#pragma omp task default(none) firstprivate(shared, raw)
  runGiven(*shared, raw);
}

void runSearch(SearchShared& shared, const EclatClass& root, const Prefix& rootPrefix,
               std::uint32_t transactions, int threads) {
  Part* tail = &shared.out->first();
  const int team = teamSize(threads);
  // The root's class outlives the region: tasks share it.
  const std::shared_ptr<const void> rootOwner(&root, [](const void*) {});
  if (team == 1) {
    shared.parallel = false;
    try {
      Walker walker(shared, *shared.workspaces.front(), tail, rootPrefix);
      walker.root(root, rootOwner, transactions);
    } catch (...) {
      try {
        shared.out->close(*tail);
      } catch (...) {
      }
      throw;
    }
    shared.out->close(*tail);
    return;
  }
  shared.parallel = true;
  shared.team = team;
  shared.busy = 1;
#pragma omp parallel num_threads(team) default(none) \
    shared(shared, root, rootOwner, rootPrefix, transactions, tail)
#pragma omp single
  {
    shared.errors->run([&] {
      Walker walker(shared, workspaceHere(shared), tail, rootPrefix);
      walker.root(root, rootOwner, transactions);
    });
    // This thread now takes work like the others.
    shared.busy.fetch_sub(1, std::memory_order_relaxed);
  }
  closeQuietly(shared, *tail);
  shared.errors->rethrow();
}
