#include "mining/designs/eclat_tasks.h"

#include <omp.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using Part = ItemsetReceiver::Part;

void closeQuietly(SearchShared& shared, Part& part) {
  shared.errors->run([&] { shared.out->close(part); });
}

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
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

void runHandout(SearchShared& shared, Handout* raw) {
  const std::unique_ptr<Handout> handout(raw);
  shared.busy.fetch_add(1, std::memory_order_relaxed);
  shared.pending.fetch_sub(1, std::memory_order_relaxed);
  Part* tail = handout->part;
  Workspace& ws = workspaceHere(shared);
  const double start = threadCpuSeconds();
  shared.errors->run([&] {
    if (shared.stopped()) return;
    Walker walker(shared, ws, tail, handout->prefix);
    walker.children(handout->cls, handout->begin, handout->end, handout->owner);
  });
  ws.busySeconds += threadCpuSeconds() - start;
  closeQuietly(shared, *tail);
  shared.busy.fetch_sub(1, std::memory_order_relaxed);
}

// Queues the handout as a task of the current team. ThreadSanitizer does not
// see LLVM's OpenMP runtime hand a finished task's memory back to the thread
// that allocated it, and would call the next task's two pointers, written
// where an earlier task read its own, a race. Only this function's accesses
// (those two pointers) go unchecked: the task's work, in runHandout, is
// checked as everywhere else.
__attribute__((no_sanitize("thread"))) void spawn(SearchShared* shared, Handout* raw) {
#pragma omp task default(none) firstprivate(shared, raw)
  runHandout(*shared, raw);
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

std::unique_ptr<Handout> Walker::handout(const Frame& frame, int from) {
  auto handout = std::make_unique<Handout>();
  const auto depth = static_cast<std::ptrdiff_t>(frame.depth);
  handout->prefix.items.assign(itemset_.begin(), itemset_.begin() + depth);
  handout->prefix.perfect.assign(perfect_.begin(),
                                 perfect_.begin() + static_cast<std::ptrdiff_t>(frame.perfect));
  if (frame.owner) {
    handout->owner = frame.owner;
    handout->cls = *frame.c;
    handout->begin = from;
    handout->end = frame.end;
  } else {
    // Closed and maximal check the entries before the children too.
    const int copyFrom = shared_.target == Target::all ? from : 0;
    handout->owner = copyClass(*frame.c, copyFrom, handout->cls);
    handout->begin = from - copyFrom;
    handout->end = frame.end - copyFrom;
  }
  return handout;
}

void Walker::give(std::size_t f, int from) {
  Frame& frame = *frames_[f];
  std::unique_ptr<Handout> handout = this->handout(frame, from);
  // The new part goes right after the part delivered into now: the loop's
  // children still to come land there (or in parts split off it), since no
  // deeper loop of the path has handed anything out (see eclat_tasks.h).
  if (frame.after == nullptr) {
    const std::vector<Part*> parts = shared_.out->split(*tail_, 2);
    handout->part = parts[0];
    frame.after = parts[1];
  } else {
    handout->part = shared_.out->split(*tail_, 1)[0];
  }
  frame.end = from;
  ++ws_.tasks;
  shared_.pending.fetch_add(1, std::memory_order_relaxed);
  spawn(&shared_, handout.release());
}

bool Walker::timeToHandOver() {
  if (shared_.nodesLeft > 0) {
    if (--shared_.nodesLeft > 0) return false;
  } else if (sinceClock_++ % 64 != 0 || std::chrono::steady_clock::now() < shared_.deadline) {
    return false;
  }
  handOverAll();
  return true;
}

void Walker::handOverAll() {
  // Deepest loop first: its children come first in the walk's order.
  std::vector<std::unique_ptr<Handout>> handouts;
  for (std::size_t f = frames_.size(); f-- > 0;) {
    const Frame& frame = *frames_[f];
    if (frame.next < frame.end) handouts.push_back(handout(frame, frame.next));
  }
  if (handouts.empty()) return;
  const std::vector<Part*> parts = shared_.out->split(*tail_, handouts.size());
  for (std::size_t k = 0; k < handouts.size(); ++k) handouts[k]->part = parts[k];
  for (Frame* frame : frames_) frame->end = frame->next;
  for (auto& handout : handouts) shared_.handedOver.push_back(std::move(handout));
}

void runSearch(SearchShared& shared, const EclatClass& root, const Prefix& rootPrefix,
               std::uint32_t transactions, int threads) {
  Part* tail = &shared.out->first();
  const int team = teamSize(threads);
  // The root's class outlives the search: tasks share it.
  const std::shared_ptr<const void> rootOwner(&root, [](const void*) {});
  // One thread first, alone: a small search ends before others would have
  // woken up. With more threads, the walk stops after a while and hands
  // what is left to the region below.
  shared.parallel = false;
  shared.alone = team > 1 && !shared.tasks.eager;
  shared.deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(shared.tasks.serialSeconds));
  shared.nodesLeft = shared.tasks.serialNodes;
  std::vector<Part*> leftOpen;  // parts of the work handed over, closed if it never runs
  try {
    if (team > 1 && shared.tasks.eager) {
      // Hand everything out from the start (tests).
      shared.alone = true;
      shared.nodesLeft = 1;
    }
    const double start = threadCpuSeconds();
    Walker walker(shared, *shared.workspaces.front(), tail, rootPrefix);
    walker.root(root, rootOwner, transactions);
    shared.workspaces.front()->busySeconds += threadCpuSeconds() - start;
  } catch (...) {
    try {
      shared.out->close(*tail);
      for (const auto& handout : shared.handedOver) shared.out->close(*handout->part);
    } catch (...) {
    }
    throw;
  }
  shared.out->close(*tail);
  if (shared.handedOver.empty()) return;
  shared.alone = false;
  shared.parallel = true;
  shared.team = team;
  shared.pending = static_cast<int>(shared.handedOver.size());
  shared.workspaces.front()->tasks += shared.handedOver.size();
  std::vector<std::unique_ptr<Handout>> work = std::move(shared.handedOver);
#pragma omp parallel num_threads(team) default(none) shared(shared, work)
#pragma omp single
  for (auto& handout : work) spawn(&shared, handout.release());
  shared.errors->rethrow();
}
