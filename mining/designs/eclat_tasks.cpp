#include "mining/designs/eclat_tasks.h"

#include <omp.h>

#include <utility>
#include <vector>

namespace {

using Part = ItemsetReceiver::Part;

void closeQuietly(SearchShared& shared, Part& part) {
  shared.errors->run([&] { shared.out->close(part); });
}

// Runs of consecutive children [begin, end), each of about `rules.work`.
std::vector<std::pair<int, int>> planRuns(const SearchShared& shared, const EclatClass& c) {
  std::vector<std::pair<int, int>> runs;
  const bool withChecks = shared.target != Target::all;
  const std::uint64_t words = shared.space.words;
  std::uint64_t total = 0;
  std::vector<std::uint64_t> work;
  work.reserve(static_cast<std::size_t>(c.count - c.firstExtension));
  for (int i = c.firstExtension; i < c.count; ++i) {
    const std::uint64_t e = static_cast<std::uint64_t>(withChecks ? c.count - 1 : c.count - 1 - i);
    const std::uint64_t unit = c.form == EclatForm::bitsets ? words : c.entries[i].size + 1;
    work.push_back((e + 1) * (e + 1) * unit);
    total += work.back();
  }
  if (work.size() < 2 || total < 2 * shared.tasks.work) return runs;
  std::uint64_t sum = 0;
  int begin = c.firstExtension;
  for (int i = c.firstExtension; i < c.count; ++i) {
    sum += work[static_cast<std::size_t>(i - c.firstExtension)];
    if (sum >= shared.tasks.work || i + 1 == c.count) {
      runs.emplace_back(begin, i + 1);
      begin = i + 1;
      sum = 0;
    }
  }
  return runs;
}

Workspace& workspaceHere(SearchShared& shared) {
  return *shared.workspaces[static_cast<std::size_t>(omp_get_thread_num())];
}

void runTask(SearchShared& shared, const Prefix& prefix, const EclatClass& c, int begin, int end,
             Part* part) {
  Part* tail = part;
  shared.errors->run([&] {
    if (shared.stopped()) return;
    Workspace& ws = workspaceHere(shared);
    ++ws.tasks;
    Walker walker(shared, ws, tail, prefix);
    walker.children(c, begin, end);
  });
  closeQuietly(shared, *tail);
}

}  // namespace

bool expandInTasks(Walker& walker, const EclatClass& c) {
  SearchShared& shared = walker.shared();
  const std::vector<std::pair<int, int>> runs = planRuns(shared, c);
  if (runs.size() < 2) return false;
  const Prefix prefix = walker.snapshot();
  Part*& tail = walker.tail();
  const std::vector<Part*> parts = shared.out->split(*tail, runs.size());
  for (std::size_t r = 1; r < runs.size(); ++r) {
    Part* part = parts[r - 1];
    const int begin = runs[r].first;
    const int end = runs[r].second;
#pragma omp task default(none) firstprivate(part, begin, end) shared(shared, prefix, c)
    runTask(shared, prefix, c, begin, end, part);
  }
  shared.errors->run([&] { walker.children(c, runs[0].first, runs[0].second); });
  closeQuietly(shared, *tail);
  tail = parts.back();
  // The tasks read `c` and `prefix`, which live until this returns.
#pragma omp taskwait
  return true;
}

void runSearch(SearchShared& shared, const EclatClass& root, const Prefix& rootPrefix,
               std::uint32_t transactions, int threads) {
  Part* tail = &shared.out->first();
  const int team = teamSize(threads);
  if (team == 1) {
    shared.parallel = false;
    try {
      Walker walker(shared, *shared.workspaces.front(), tail, rootPrefix);
      walker.root(root, transactions);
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
#pragma omp parallel num_threads(team) default(none) \
    shared(shared, root, rootPrefix, transactions, tail)
#pragma omp single
  shared.errors->run([&] {
    Walker walker(shared, workspaceHere(shared), tail, rootPrefix);
    walker.root(root, transactions);
  });
  closeQuietly(shared, *tail);
  shared.errors->rethrow();
}
