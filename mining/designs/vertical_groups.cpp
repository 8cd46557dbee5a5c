#include "mining/designs/vertical_groups.h"

#include <omp.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "mining/designs/vertical_parallel.h"

namespace vertical_detail {

namespace {

// A run of candidates that share their first parent's group.
struct Run {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Cuts the candidates into runs of about `target` candidates, each within one
// prefix group and ending where the first parent changes.
std::vector<Run> planRuns(std::span<const int> items, std::size_t k,
                          std::span<const Candidate> candidates, std::size_t target) {
  std::vector<Run> runs;
  auto samePrefix = [&](std::uint32_t a, std::uint32_t b) {
    return std::equal(items.begin() + a * k, items.begin() + a * k + k - 1, items.begin() + b * k);
  };
  std::size_t begin = 0;
  for (std::size_t c = 1; c <= candidates.size(); ++c) {
    if (c < candidates.size() && candidates[c].a == candidates[c - 1].a) continue;
    // c starts a new first parent (or is the end).
    if (c == candidates.size() || c - begin >= target ||
        !samePrefix(candidates[begin].a, candidates[c].a)) {
      runs.push_back({begin, c});
      begin = c;
    }
  }
  return runs;
}

// One thread's buffers, reused from run to run.
class GroupWorker {
 public:
  GroupWorker(const VerticalLayout& layout, SetForm form)
      : layout_(layout),
        n_(layout.numTransactions()),
        words_((static_cast<std::size_t>(layout.numTransactions()) + 63) / 64),
        form_(form),
        counter_(words_) {
    for (auto& slot : prefixBits_) slot.resize(words_);
    for (auto& slot : prefixTids_) slot.resize(static_cast<std::size_t>(n_));
  }

  void run(std::span<const int> items, std::size_t k, std::span<const Candidate> candidates,
           Run run, std::uint32_t* counts) {
    const std::size_t first = candidates[run.begin].a;
    std::size_t last = first;
    for (std::size_t c = run.begin; c < run.end; ++c)
      last = std::max<std::size_t>(last, candidates[c].b);
    needed_.assign(last - first + 1, 0);
    for (std::size_t c = run.begin; c < run.end; ++c)
      needed_[candidates[c].a - first] = needed_[candidates[c].b - first] = 1;

    const TidSet prefix = prefixSet(items.subspan(first * k, k - 1));
    bits_.clear();
    tids_.clear();
    stored_.assign(needed_.size(), Stored{});
    for (std::size_t m = 0; m < needed_.size(); ++m) {
      if (needed_[m] != 0) stored_[m] = store(prefix, item(items[(first + m) * k + k - 1]));
    }
    views_.resize(needed_.size());
    for (std::size_t m = 0; m < needed_.size(); ++m) {
      if (needed_[m] != 0) views_[m] = view(stored_[m]);
    }
    for (std::size_t c = run.begin; c < run.end; ++c)
      counts[c] = counter_.count(views_[candidates[c].a - first], views_[candidates[c].b - first]);
    counter_.release();
  }

  GroupTrace trace;

 private:
  struct Stored {
    bool bitset = false;
    std::size_t offset = 0;
    std::uint32_t count = 0;
  };

  TidSet item(int i) const { return layout_.itemSets().get(static_cast<std::size_t>(i)); }

  bool wantsBitset(TidSet a, TidSet b) const {
    if (form_ == SetForm::bitsets) return true;
    if (form_ == SetForm::tidLists) return false;
    return a.isBitset() && b.isBitset();
  }

  // The set of the prefix's items, the smallest sets first.
  TidSet prefixSet(std::span<const int> prefix) {
    order_.assign(prefix.begin(), prefix.end());
    std::sort(order_.begin(), order_.end(), [&](int x, int y) {
      return layout_.itemCounts()[static_cast<std::size_t>(x)] <
             layout_.itemCounts()[static_cast<std::size_t>(y)];
    });
    TidSet set = item(order_[0]);
    for (std::size_t i = 1; i < order_.size(); ++i) {
      const std::size_t slot = i % 2;
      const TidSet other = item(order_[i]);
      TidSet next;
      if (wantsBitset(set, other)) {
        next.words = prefixBits_[slot].data();
        next.count = intersectInto(set, other, words_, prefixBits_[slot].data(), nullptr);
      } else {
        next.tids = prefixTids_[slot].data();
        next.count = intersectInto(set, other, words_, nullptr, prefixTids_[slot].data());
      }
      set = next;
    }
    return set;
  }

  // Appends a AND b to this run's buffers.
  Stored store(TidSet a, TidSet b) {
    Stored s;
    if (wantsBitset(a, b)) {
      s.bitset = true;
      s.offset = bits_.size();
      bits_.resize(s.offset + words_);
      s.count = intersectInto(a, b, words_, bits_.data() + s.offset, nullptr);
      if (form_ == SetForm::automatic && !keepsAsBitset(s.count, n_)) {
        // Sparser than the rule allows: walk it as a tid list.
        const std::size_t at = tids_.size();
        tids_.resize(at + s.count);
        const TidSet bits{bits_.data() + s.offset, nullptr, s.count};
        intersectInto(bits, bits, words_, nullptr, tids_.data() + at);
        bits_.resize(s.offset);
        s.bitset = false;
        s.offset = at;
      }
      ++(s.bitset ? trace.bitsets : trace.tidLists);
      return s;
    }
    s.offset = tids_.size();
    tids_.resize(s.offset + std::min(a.count, b.count));
    // An item's list far longer than the prefix's is searched, not walked.
    s.count = b.count / 4 > a.count ? intersectInto(a, b, words_, nullptr, tids_.data() + s.offset)
                                    : counter_.into(a, b, nullptr, tids_.data() + s.offset);
    tids_.resize(s.offset + s.count);
    ++trace.tidLists;
    return s;
  }

  TidSet view(const Stored& s) const {
    TidSet v;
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
  IntersectionCounter counter_;
  std::vector<std::uint64_t> prefixBits_[2];
  std::vector<std::uint32_t> prefixTids_[2];
  std::vector<int> order_;
  std::vector<std::uint8_t> needed_;
  std::vector<Stored> stored_;
  std::vector<TidSet> views_;
  std::vector<std::uint64_t> bits_;
  std::vector<std::uint32_t> tids_;
};

}  // namespace

void countCandidates(const VerticalLayout& layout, std::span<const int> items, int k,
                     std::span<const Candidate> candidates, SetForm form, int threads,
                     std::size_t minRun, std::span<std::uint32_t> counts, GroupTrace* trace) {
  const auto size = static_cast<std::size_t>(k);
  const std::size_t target =
      std::max(minRun, candidates.size() / (static_cast<std::size_t>(threads) * 16));
  const std::vector<Run> runs = planRuns(items, size, candidates, target);
  const int teams = runs.size() > 1 ? threads : 1;
  std::vector<GroupWorker> workers;
  workers.reserve(static_cast<std::size_t>(teams));
  for (int t = 0; t < teams; ++t) workers.emplace_back(layout, form);
  parallelChunks(teams, runs.size(), 1, [&](std::size_t begin, std::size_t end, std::size_t me) {
    GroupWorker& worker = workers[me];
    for (std::size_t r = begin; r < end; ++r)
      worker.run(items, size, candidates, runs[r], counts.data());
  });
  if (trace != nullptr) {
    for (const GroupWorker& worker : workers) {
      trace->bitsets += worker.trace.bitsets;
      trace->tidLists += worker.trace.tidLists;
    }
  }
}

}  // namespace vertical_detail
