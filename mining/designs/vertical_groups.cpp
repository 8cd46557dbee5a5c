/*
 * Counts candidates of level 3 and up by intersecting sets, one run of neighbouring parents with a
 * common prefix at a time. For each run a worker builds the prefix's set, intersects it with the
 * last item of each itemset the run uses, and takes a candidate's support as the size of the
 * intersection of its two itemsets' sets. The buffers are refilled for the next run, so only the
 * counts outlast it. Runs are shared out among threads, each with a worker of its own.
 */
#include "mining/designs/vertical_groups.h"

#include <algorithm>
#include <vector>

#include "mining/parallel.h"

namespace apriori::mining::vertical_detail {

// Cuts the parents into runs, closing one when the prefix changes or it holds `target` candidates.
// A parent is never split, so a run can exceed the target: with parentBegin {0, 3, 8, 9}, one
// prefix and target 5, the runs are parents [0, 2) with 8 candidates and [2, 3) with 1. No parents
// give no runs.
std::vector<Run> planRuns(const FrequentLevel& level, const LevelCandidates& candidates,
                          std::size_t target) {
  std::vector<Run> runs;
  const auto k = static_cast<std::size_t>(level.size);
  const int* items = level.items.data();
  auto samePrefix = [&](std::size_t a, std::size_t b) {
    return std::equal(items + a * k, items + a * k + k - 1, items + b * k);
  };
  const std::size_t parents = candidates.parents.size();
  std::size_t begin = 0;
  for (std::size_t p = 1; p <= parents; ++p) {
    // The end test comes first because parents[p] does not exist at p == parents; parentBegin has
    // one entry more.
    if (p == parents || candidates.parentBegin[p] - candidates.parentBegin[begin] >= target ||
        !samePrefix(candidates.parents[begin], candidates.parents[p])) {
      runs.push_back({begin, p});
      begin = p;
    }
  }
  return runs;
}

PrefixSets::PrefixSets(const VerticalLayout& layout, SetForm form)
    : layout_(layout),
      words_((static_cast<std::size_t>(layout.numTransactions()) + 63) / 64),
      form_(form) {}

// Intersects rarest item first, so every intermediate set is as small as the rarest item's or
// smaller. The prefix must hold at least one item; a single item needs no intersection. A longer
// prefix's result lies in this object's buffers and lasts until the next build.
TidView PrefixSets::build(std::span<const int> prefix) {
  order_.assign(prefix.begin(), prefix.end());
  std::sort(order_.begin(), order_.end(), [&](int x, int y) {
    return layout_.itemCounts()[static_cast<std::size_t>(x)] <
           layout_.itemCounts()[static_cast<std::size_t>(y)];
  });
  TidView set = item(order_[0]);
  for (std::size_t i = 1; i < order_.size(); ++i) {
    // Two slots take turns, because `set` still points into the one written a step earlier: four
    // items write slots 1, 0, 1.
    const std::size_t slot = i % 2;
    const TidView other = item(order_[i]);
    TidView next;
    // Room on first use, never cleared: the writers fill what they use.
    if (wantsBitset(set, other, form_)) {
      bits_[slot].resize(words_);
      next.words = bits_[slot].data();
      next.count = intersectInto(set, other, words_, bits_[slot].data(), nullptr);
    } else {
      // An intersection cannot outgrow its shorter input; next.count, not the vector's size, says
      // how much is valid.
      tids_[slot].resize(std::min(set.count, other.count));
      next.tids = tids_[slot].data();
      next.count = intersectInto(set, other, words_, nullptr, tids_[slot].data());
    }
    set = next;
  }
  return set;
}

namespace {

class GroupWorker : public RunCounter {
 public:
  GroupWorker(const VerticalLayout& layout, SetForm form)
      : layout_(layout),
        n_(layout.numTransactions()),
        words_((static_cast<std::size_t>(layout.numTransactions()) + 63) / 64),
        form_(form),
        prefixes_(layout, form),
        counter_(words_) {}

  // All parents of the run must share their first k - 1 items, as planRuns ensures. Only counts of
  // the run's own candidates are written, so workers on different runs never touch the same
  // element.
  void count(const FrequentLevel& level, const LevelCandidates& candidates, Run run,
             std::span<std::int64_t> counts) override {
    const auto k = static_cast<std::size_t>(level.size);
    const std::span<const int> items = level.items;
    const std::size_t cBegin = candidates.parentBegin[run.begin];
    const std::size_t cEnd = candidates.parentBegin[run.end];
    // The members the run uses, as offsets from its first parent.
    const std::size_t first = candidates.parents[run.begin];
    // Partners may lie beyond the run's last parent. With parents 10 and 11 and partners 12 and 15
    // the offsets run from 0 to 5, and itemsets 13 and 14 get no set.
    std::size_t last = first;
    for (std::size_t c = cBegin; c < cEnd; ++c)
      last = std::max<std::size_t>(last, candidates.partner[c]);
    needed_.assign(last - first + 1, 0);
    for (std::size_t p = run.begin; p < run.end; ++p) needed_[candidates.parents[p] - first] = 1;
    for (std::size_t c = cBegin; c < cEnd; ++c) needed_[candidates.partner[c] - first] = 1;

    const TidView prefix = prefixes_.build(items.subspan(first * k, k - 1));
    bits_.clear();
    tids_.clear();
    stored_.assign(needed_.size(), Stored{});
    for (std::size_t m = 0; m < needed_.size(); ++m) {
      if (needed_[m] != 0) stored_[m] = store(prefix, item(items[(first + m) * k + k - 1]));
    }
    // Views are taken only after every set is stored, since appending can move bits_ and tids_;
    // until then a set is known by its offset. Entries not needed may hold stale views, which are
    // never read.
    views_.resize(needed_.size());
    for (std::size_t m = 0; m < needed_.size(); ++m) {
      if (needed_[m] != 0) views_[m] = view(stored_[m]);
    }
    for (std::size_t p = run.begin; p < run.end; ++p) {
      const TidView parent = views_[candidates.parents[p] - first];
      for (std::size_t c = candidates.parentBegin[p]; c < candidates.parentBegin[p + 1]; ++c)
        counts[c] = counter_.count(parent, views_[candidates.partner[c] - first]);
    }
    // The views given to the counter point into buffers that the next run overwrites.
    counter_.release();
  }

 private:
  // Where a set lies: `offset` counts words in bits_ when `bitset` is true, tids in tids_
  // otherwise.
  struct Stored {
    bool bitset = false;
    std::size_t offset = 0;
    std::uint32_t count = 0;
  };

  TidView item(int i) const { return layout_.itemSets().get(static_cast<std::size_t>(i)); }

  // Appends a AND b to this run's buffers.
  Stored store(TidView a, TidView b) {
    Stored s;
    if (wantsBitset(a, b, form_)) {
      s.bitset = true;
      s.offset = bits_.size();
      bits_.resize(s.offset + words_);
      s.count = intersectInto(a, b, words_, bits_.data() + s.offset, nullptr);
      if (form_ == SetForm::automatic && !keepsAsBitset(s.count, n_)) {
        // Sparser than the rule allows: walk it as a tid list.
        const std::size_t at = tids_.size();
        tids_.resize(at + s.count);
        // A set ANDed with itself is unchanged, so this second call merely writes its members out
        // as tids. The words are given back only afterwards, because they are its input.
        const TidView bits{bits_.data() + s.offset, nullptr, s.count};
        intersectInto(bits, bits, words_, nullptr, tids_.data() + at);
        bits_.resize(s.offset);
        s.bitset = false;
        s.offset = at;
      }
      // Counts the form finally kept, so a converted bitset goes down as a tid list.
      ++(s.bitset ? trace.bitsets : trace.tidLists);
      return s;
    }
    s.offset = tids_.size();
    // Room for the largest possible result, cut back below to what was written so that the next
    // set follows directly.
    tids_.resize(s.offset + std::min(a.count, b.count));
    // An item's list far longer than the prefix's is searched, not walked.
    s.count = b.count / 4 > a.count ? intersectInto(a, b, words_, nullptr, tids_.data() + s.offset)
                                    : counter_.into(a, b, nullptr, tids_.data() + s.offset);
    tids_.resize(s.offset + s.count);
    ++trace.tidLists;
    return s;
  }

  TidView view(const Stored& s) const {
    TidView v;
    v.count = s.count;
    if (s.bitset)
      v.words = bits_.data() + s.offset;
    else
      v.tids = tids_.data() + s.offset;
    return v;
  }

  const VerticalLayout& layout_;
  int n_;
  std::size_t words_;
  SetForm form_;
  PrefixSets prefixes_;
  IntersectionCounter counter_;
  // Scratch space kept between runs, so that its capacity is reused.
  std::vector<std::uint8_t> needed_;
  std::vector<Stored> stored_;
  std::vector<TidView> views_;
  std::vector<std::uint64_t> bits_;
  std::vector<std::uint32_t> tids_;
};

}  // namespace

std::unique_ptr<RunCounter> groupCounter(const VerticalLayout& layout, SetForm form) {
  return std::make_unique<GroupWorker>(layout, form);
}

// Needs at least one worker, as the team size is a divisor here. Each thread uses only the worker
// of its own number, so the workers' buffers need no locks.
void countRuns(std::span<const std::unique_ptr<RunCounter>> workers, const FrequentLevel& level,
               const LevelCandidates& candidates, const LevelRun& run, std::size_t minRun,
               std::span<std::int64_t> counts) {
  const std::size_t team = workers.size();
  // Aims at about 16 runs per worker, so that uneven runs even out: 64,000 candidates on 4 workers
  // give a target of 1000, unless minRun is larger.
  const std::size_t target = std::max(minRun, candidates.count() / (team * 16));
  const std::vector<Run> runs = planRuns(level, candidates, target);
  parallelForWorker(runs.size(), static_cast<int>(team), 1, [&](std::size_t r, int worker) {
    // After a stop request the remaining runs are skipped and their counts stay as they were, so
    // the result is then incomplete.
    if (run.stopRequested()) return;
    workers[static_cast<std::size_t>(worker)]->count(level, candidates, runs[r], counts);
  });
}

}  // namespace apriori::mining::vertical_detail
