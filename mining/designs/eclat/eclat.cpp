/*
 * Runs eclat searches over the transactions, stored both by row and by item, and delivers the
 * itemsets to a receiver or keeps them as recordings. mine(), record() and recordEach() fill a
 * Search and pass it to search(), which chooses and builds the root class and sets up what the
 * threads share. It then calls runSearch() once, or once for each unit against the same root.
 * write() later replays a recording into regions of an output. The sets hold ranks, which
 * itemOfRank_ turns into item numbers on delivery.
 */
#include "mining/designs/eclat/eclat.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "mining/designs/eclat/helpers.h"
#include "mining/designs/eclat/layout.h"
#include "mining/designs/eclat/records.h"
#include "mining/designs/eclat/team.h"

namespace apriori::mining {

EclatData::EclatData(const data::TransactionList& data, int threads, std::size_t parallelCells)
    : EclatData(buildEclatLayout(data, threads, parallelCells)) {}

// rowStart has one entry more than there are rows. Its size is read here, before the body moves
// the vector away.
EclatData::EclatData(EclatLayout layout)
    : numTransactions_(static_cast<int>(layout.rowStart.size()) - 1) {
  itemOfRank_ = std::move(layout.itemOfRank);
  rowStart_ = std::move(layout.rowStart);
  rowRanks_ = std::move(layout.rowRanks);
  tidStart_ = std::move(layout.tidStart);
  tids_ = std::move(layout.tids);
}

// Capacities, not sizes, so that memory reserved beyond the contents is counted too.
std::size_t EclatData::bytes() const {
  return itemOfRank_.capacity() * sizeof(int) + rowStart_.capacity() * sizeof(std::size_t) +
         rowRanks_.capacity() * sizeof(int) + tidStart_.capacity() * sizeof(std::size_t) +
         tids_.capacity() * sizeof(std::uint32_t);
}

// The job of one search() call. The pointers are borrowed and must stay valid until it returns.
// With `each` set, search() asks `next` for units until it returns false; otherwise it runs
// `request` once.
struct EclatData::Search {
  MineParams params;
  ItemsetReceiver* out = nullptr;  // stop requests; mine(): where the itemsets go
  Recording* recording = nullptr;  // record(): every part recorded here
  const ItemsetSizer* sizer = nullptr;
  SearchRequest request;
  // recordEach(): the units, and where each one's recording goes.
  const std::function<void(const EclatBranches&)>* plan = nullptr;
  const std::function<bool(EclatUnit&)>* next = nullptr;
  std::vector<EclatRecording>* each = nullptr;
};

namespace {

// Called before a Search is set up, so a refused call leaves the receiver untouched.
void oneProcess(const MineParams& params) {
  if (params.sum != nullptr)
    throw std::invalid_argument("eclat mines all the rows in one process; it takes no count sum");
}

// The whole search from `root` (`rootPrefix` holds the items in every
// transaction as perfect extensions) on teamSize(threads) threads,
// delivering from shared.parts->first() on: the first walk goes from the root
// on this thread, and the helpers join it once it invites them (team.h).
// Closes every part; throws the first error of any thread.
SearchReport runSearch(SearchShared& shared, const EclatClass& root, const Prefix& rootPrefix,
                       std::uint32_t transactions, int threads, const SearchRequest& request) {
  const int team = teamSize(threads);
  const auto search = std::make_shared<SearchTeam>(shared, team, request.writeAfter);
  shared.team = team;
  shared.parallel = team > 1;
  shared.counters = &search->counters();
  // Holds the local `search` by reference, so it is good only during this call; a later unit's
  // call sets it anew.
  shared.post = [&search](std::unique_ptr<Handout> handout) { search->post(std::move(handout)); };
  bool invited = false;
  double inviting = 0;  // the first walk's CPU time spent waking helpers, not walking
  if (team > 1) {
    shared.invite = [&] {
      const double start = threadCpuSeconds();
      // The helpers' copy of the work keeps the search alive for them.
      invited =
          HelperThreads::shared().start([search](int helper) { search->work(helper); }, team - 1);
      inviting = threadCpuSeconds() - start;
    };
  }
  // The root's class outlives the search: handouts share it.
  const std::shared_ptr<const void> rootOwner(&root, [](const void*) {});
  ItemsetReceiver::Part* tail = &shared.parts->first();
  {
    Workspace& ws = *shared.workspaces.front();
    const double start = threadCpuSeconds();
    shared.errors->run([&] {
      Walker walker(shared, ws, tail, rootPrefix, team > 1);
      if (!request.path.empty()) {
        walker.below(root, rootOwner, request.path, request.begin, request.end, request.withRoot);
        return;
      }
      const int branches = root.count - root.firstExtension;
      // A negative end stands for all branches, and larger bounds are cut. With 5 branches, a
      // request for [7, 9) becomes [5, 5), which walks none.
      const int end = request.end < 0 ? branches : std::min(request.end, branches);
      walker.root(root, rootOwner, transactions, std::clamp(request.begin, 0, end), end,
                  request.withRoot);
    });
    // The invitation is sent from within the walk, so its time is taken out again.
    ws.busySeconds += threadCpuSeconds() - start - inviting;
    // A guarded step of its own, so that the tail is closed also when the walk has failed.
    shared.errors->run([&] { shared.parts->close(*tail); });
  }
  // The order matters from here. The invitation refers to locals of this call, so it goes first;
  // walked() comes before this thread joins the work as number 0. Errors are rethrown only after
  // the team is closed and invited helpers are finished, since the helpers use `shared` and
  // `root`, which the caller may destroy once this call is left.
  shared.invite = nullptr;
  search->walked();
  search->work(0);
  search->close();
  if (invited) HelperThreads::shared().finish();
  shared.errors->rethrow();
  return search->report();
}

}  // namespace

void EclatData::mine(const MineParams& params, ItemsetReceiver& out, const EclatOptions& options,
                     EclatTrace* trace) const {
  oneProcess(params);
  Search s;
  s.params = params;
  s.out = &out;
  search(s, options, trace);
}

void EclatData::search(Search& s, const EclatOptions& options, EclatTrace* trace) const {
  // Cleared before the early return, so a trace used before does not keep old figures when nothing
  // is searched.
  if (trace != nullptr) *trace = {};
  const MineParams& params = s.params;
  ItemsetReceiver& out = *s.out;
  if (nothingToSearch(params)) {
    // A receiver has its first part closed even when there is nothing to deliver; a recording just
    // stays empty.
    if (s.recording == nullptr) out.close(out.first());
    return;
  }
  const auto n = static_cast<std::uint32_t>(numTransactions_);
  // A minimum support of 0 or less counts as 1, so an itemset found in no transaction is never
  // frequent.
  const std::int64_t minSupport = std::max<std::int64_t>(1, params.minSupport);
  const SizeRange sizes = sizeRangeOf(params);
  const int team = teamSize(params.threads);
  const RootChoice choice = rootChoice(params, options);
  // Ranks [first, full) become the root's branches, and those from `full` up are its perfect
  // extensions. With 10 ranks, first 3 and full 8, the branches are ranks 3 to 7, and ranks 8 and
  // 9 are in every transaction.
  const int first = choice.first, full = choice.full;
  Prefix rootPrefix;
  for (int r = full; r < numRanks(); ++r) rootPrefix.perfect.push_back(r);
  rootPrefix.marks.push_back(rootPrefix.perfect.size());

  SearchShared shared;
  shared.itemOfRank = itemOfRank_;
  shared.minSupport = static_cast<std::uint32_t>(minSupport);
  shared.sizes = sizes;
  shared.target = params.target;
  shared.tasks = options.tasks;
  shared.out = &out;
  shared.parts = &out;
  // On several threads, a destination that takes bytes at offsets gets each
  // part written by the thread that found it (team.h).
  std::unique_ptr<Recording> streamed;
  const ItemsetSizer* sizer = s.sizer;
  // A recording given by the caller comes first, so record() and recordEach() never stream to
  // their control receiver.
  if (s.recording != nullptr) {
    shared.recording = s.recording;
  } else if (OffsetOutput* offsets = team > 1 ? out.offsets() : nullptr; offsets != nullptr) {
    streamed = std::make_unique<Recording>(out, options.tasks.records);
    shared.recording = streamed.get();
    sizer = &offsets->sizer();
  }
  // The second argument is one more than the largest item number: items 2, 7 and 5 give 8, and no
  // items give 0.
  if (shared.recording != nullptr) {
    shared.parts = shared.recording;
    shared.sizeWith(*sizer, itemOfRank_.empty()
                                ? 0
                                : *std::max_element(itemOfRank_.begin(), itemOfRank_.end()) + 1);
  }
  RegionErrors errors;
  shared.errors = &errors;
  for (int t = 0; t < team; ++t)
    shared.workspaces.push_back(std::make_unique<Workspace>(numRanks()));

  shared.rule = choice.rule;
  const EclatForm form = choice.form;
  // Handed to buildRoot() for the root's memory, so it has to outlive every search below,
  // including all units.
  Arena rootArena;
  const RootData rootData{numTransactions_, rowStart_, rowRanks_, tidStart_, tids_};
  EclatClass root =
      buildRoot(rootData, first, full, form, rootArena, params.threads, options.parallelCells);
  if (!options.buckets) root.listStart = nullptr;
  std::vector<std::uint32_t> pairCounts;
  // Counts from the caller replace a pass over the rows. Either way the root only borrows the
  // pointer, so the vector must stay unchanged until the search ends.
  if (choice.pairs && options.pairCounts != nullptr) {
    root.pairCounts = options.pairCounts->data();
  } else if (choice.pairs) {
    pairCounts = countPairs(rootData, first, full, params.threads, options.parallelCells);
    root.pairCounts = pairCounts.data();
  }
  SearchReport report;
  if (s.each == nullptr) {
    report = runSearch(shared, root, rootPrefix, n, team, s.request);
  } else {
    // The plan runs after the root is built and before the first unit is asked for, so it can look
    // at the branches to decide the cuts. An empty function, as the overload for plain ranges
    // passes, is skipped.
    if (s.plan != nullptr && *s.plan) {
      const EclatBranches branches(root, numRanks(), n, shared.minSupport, params.target, sizes.max,
                                   shared.rule);
      (*s.plan)(branches);
    }
    // One recording a unit, the root kept.
    for (EclatUnit unit; !out.stopRequested() && (*s.next)(unit);) {
      EclatRecording recorded;
      recorded.recording_ = std::make_unique<Recording>();
      // Kept with the recording because write() gets no MineParams and needs both to replay it.
      recorded.sizes_ = sizes;
      recorded.target_ = params.target;
      // Redirects the shared state to this unit's recording; the workspaces and the root stay as
      // they are.
      shared.recording = recorded.recording_.get();
      shared.parts = shared.recording;
      report = runSearch(shared, root, rootPrefix, n, team, unitRequest(unit));
      s.each->push_back(std::move(recorded));
    }
  }

  if (trace == nullptr) return;
  // With no branches no form was put to use, so the trace reports automatic.
  trace->root = full == first ? EclatForm::automatic : form;
  trace->threads = team;
  trace->threadsUsed = report.threadsUsed;
  trace->recorded = report.recorded;
  trace->writeSeconds = report.writeSeconds;
  trace->ranges = report.ranges;
  trace->recordBytes = report.recordBytes;
  trace->recordsSpilled = report.recordsSpilled;
  // The workspaces live through all units, so these sums cover the whole call. busySeconds gets
  // one entry a thread, the calling thread's first.
  for (const auto& ws : shared.workspaces) {
    for (int f = 0; f < 4; ++f) trace->classes.byForm[f] += ws->built.byForm[f];
    trace->nodes += ws->nodes;
    trace->tasks += ws->tasks;
    trace->arenaBytes += ws->arena.bytes();
    trace->busySeconds.push_back(ws->busySeconds);
  }
}

// Pair counts over the rows [begin, end) alone. The root is still chosen from all the rows, so
// different ranges count pairs of the same items [first, full). Empty when the choice needs no
// pair counts.
std::vector<std::uint32_t> EclatData::rootPairCounts(const MineParams& params, std::size_t begin,
                                                     std::size_t end,
                                                     const EclatOptions& options) const {
  if (nothingToSearch(params)) return {};
  const RootChoice choice = rootChoice(params, options);
  if (!choice.pairs) return {};
  // Bounds past the last row are cut, and a begin beyond end gives an empty range.
  end = std::min(end, static_cast<std::size_t>(numTransactions_));
  begin = std::min(begin, end);
  // One offset more than rows, since the last row needs its end: rows [2, 5) take rowStart_[2] to
  // rowStart_[5]. The offsets still count from the start of rowRanks_, which is therefore passed
  // whole.
  RootData rows{static_cast<int>(end - begin), std::span(rowStart_).subspan(begin, end - begin + 1),
                rowRanks_, tidStart_, tids_};
  return countPairs(rows, choice.first, choice.full, params.threads, options.parallelCells);
}

int EclatData::branches(const MineParams& params) const {
  if (nothingToSearch(params)) return 0;
  // The root's own itemsets, then a branch a frequent item that is not in
  // every transaction (those are the root's perfect extensions).
  const RootChoice choice = rootChoice(params, {});
  // With first 3 and full 8 this is 6: number 0 for the root's own itemsets and 1 to 5 for ranks 3
  // to 7.
  return 1 + choice.full - choice.first;
}

// True when the support asked for exceeds the number of rows, which covers an empty database as
// the minimum is at least 1, or when the size range is empty, such as minSize 4 with maxSize 3.
bool EclatData::nothingToSearch(const MineParams& params) const {
  const SizeRange sizes = sizeRangeOf(params);
  return std::max<std::int64_t>(1, params.minSupport) > numTransactions_ || sizes.max < sizes.min;
}

// search(), branches() and rootPairCounts() all choose the root here, so equal params and options
// give them the same item range.
RootChoice EclatData::rootChoice(const MineParams& params, const EclatOptions& options) const {
  const RootData data{numTransactions_, rowStart_, rowRanks_, tidStart_, tids_};
  return chooseRoot(data, numRanks(),
                    static_cast<std::size_t>(std::max<std::int64_t>(1, params.minSupport)),
                    {options.form, options.root, options.idCost}, options.rootPairs);
}

EclatRecording EclatData::record(const MineParams& params, const ItemsetSizer& sizer, int begin,
                                 int end, ItemsetReceiver& control, const EclatOptions& options,
                                 EclatTrace* trace) const {
  oneProcess(params);
  EclatRecording recording;
  recording.recording_ = std::make_unique<Recording>(options.tasks.records);
  recording.sizes_ = sizeRangeOf(params);
  recording.target_ = params.target;
  Search s;
  s.params = params;
  s.out = &control;
  // The Recording sits behind a pointer, so this address stays good when the EclatRecording is
  // moved.
  s.recording = recording.recording_.get();
  s.sizer = &sizer;
  s.request = branchRequest(begin, end);
  search(s, options, trace);
  return recording;
}

std::vector<EclatRecording> EclatData::recordEach(const MineParams& params,
                                                  const ItemsetSizer& sizer,
                                                  const std::function<bool(int&, int&)>& next,
                                                  ItemsetReceiver& control,
                                                  const EclatOptions& options,
                                                  EclatTrace* trace) const {
  const std::function<bool(EclatUnit&)> units = [&next](EclatUnit& unit) {
    // The search loop passes the same unit again each time, so a path or flag left in it is
    // cleared before the range is filled in.
    unit = {};
    return next(unit.begin, unit.end);
  };
  return recordEach(params, sizer, {}, units, control, options, trace);
}

std::vector<EclatRecording> EclatData::recordEach(
    const MineParams& params, const ItemsetSizer& sizer,
    const std::function<void(const EclatBranches&)>& plan,
    const std::function<bool(EclatUnit&)>& next, ItemsetReceiver& control,
    const EclatOptions& options, EclatTrace* trace) const {
  oneProcess(params);
  std::vector<EclatRecording> each;
  // The search is set up for recording; each unit then gets its own.
  Recording setUp;
  Search s;
  s.params = params;
  s.out = &control;
  // Makes search() set up sizing with `sizer` and leave `control` unclosed. Itemsets go to the
  // units' own recordings, which replace this one before each run.
  s.recording = &setUp;
  s.sizer = &sizer;
  s.plan = &plan;
  s.next = &next;
  s.each = &each;
  search(s, options, trace);
  return each;
}

// Replays a recording on several threads. Each range gets a region of its own at a place known
// beforehand, so the ranges can finish in any order: with offset 100, a range at 40 of 20 bytes
// fills [140, 160).
void EclatData::write(const EclatRecording& recording, std::uint64_t offset, OffsetOutput& out,
                      ItemsetReceiver& control, int threads) const {
  const std::uint64_t bytes = recording.bytes();
  const std::vector<Recording::Range> ranges = recording.recording_->ranges(
      Recording::rangeBytesFor(bytes, static_cast<std::size_t>(teamSize(threads))));
  parallelFor(ranges.size(), threads, 1, [&](std::size_t i) {
    const Recording::Range& range = ranges[i];
    ItemsetReceiver::Part& region = out.region(offset + range.offset, range.bytes);
    RegionErrors errors;
    // An error is held back until the region is ended, then passed on.
    errors.run([&] {
      Recording::replay(range, itemOfRank_, recording.sizes_, recording.target_, control, region);
    });
    out.endRegion(region);
    errors.rethrow();
  });
}

// Defined here, where records.h makes Recording a complete type, which the owning pointer needs to
// delete it.
EclatRecording::EclatRecording() = default;
EclatRecording::~EclatRecording() = default;
EclatRecording::EclatRecording(EclatRecording&&) noexcept = default;
EclatRecording& EclatRecording::operator=(EclatRecording&&) noexcept = default;

// A recording made by default or moved from holds nothing and counts as 0 bytes.
std::uint64_t EclatRecording::bytes() const { return recording_ ? recording_->bytes() : 0; }

}  // namespace apriori::mining
