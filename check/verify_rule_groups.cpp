/*
 * Sorts out which qualifying rules of each frequent itemset were reported, repeated or left out.
 * add gathers a run in group_; a change of itemset calls close, which compares the distinct rules
 * with the number splits_ finds and moves status_ from kUnseen to kComplete or kPending. Later
 * rules of a pending itemset go straight to kept_. finish must come last: it closes the open run,
 * matches kept_ with a walk over the itemsets in number order and passes on the missing rules.
 */
#include "check/verify_rule_groups.h"

#include <algorithm>

namespace apriori::check {

RuleGroups::RuleGroups(const containers::ItemsetTable& frequent, RuleSplits& splits,
                       VerifyProblems& problems, Show show)
    : frequent_(frequent), splits_(splits), problems_(problems), show_(std::move(show)) {
  start_.push_back(0);
  for (std::size_t k = 0; k < frequent_.levels(); ++k) {
    start_.push_back(start_.back() + frequent_.count(k));
  }
  status_.assign(frequent_.size(), kUnseen);
  firstLine_.assign(frequent_.size(), 0);
}

std::size_t RuleGroups::sizeOf(std::uint32_t z) const {
  // Example: with start_ 0, 0, 3, 5 the number 3 gives position 3, less 1, so size 2; upper_bound
  // also passes over sizes without itemsets.
  return static_cast<std::size_t>(std::ranges::upper_bound(start_, z) - start_.begin()) - 1;
}

std::span<const int> RuleGroups::items(std::uint32_t z) {
  const std::size_t k = sizeOf(z);
  frequent_.items(k, z - start_[k], items_);
  return items_;
}

void RuleGroups::add(std::uint32_t z, std::uint64_t mask, std::int64_t line) {
  if (z == current_) {
    group_.push_back({mask, line});
    return;
  }
  close();
  switch (status_[z]) {
    case kComplete:
      if (!problems_.showing()) return problems_.skip();
      problems_.add(line,
                    "duplicate: " + show_(items(z), mask) +
                        " is reported again (the rules of its itemset came before" +
                        (firstLine_[z] > 0 ? ", from line " + std::to_string(firstLine_[z]) + ")"
                                           : std::string(")")));
      return;
    case kPending:
      // The itemset's earlier run fell short, so finish looks for repeats across all its runs.
      kept_.push_back({mask, z, narrow(line)});
      return;
    default:
      current_ = z;
      group_.assign(1, {mask, line});
  }
}

void RuleGroups::dropRepeats(std::uint32_t z, std::vector<Entry>& entries) {
  // With lines ascending within a mask, the entry kept is the one with the lowest line number.
  std::ranges::sort(entries, [](const Entry& a, const Entry& b) {
    return a.mask != b.mask ? a.mask < b.mask : a.line < b.line;
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (kept > 0 && entries[kept - 1].mask == entries[i].mask) {
      if (!problems_.showing()) {
        problems_.skip();
        continue;
      }
      const std::int64_t first = entries[kept - 1].line;
      problems_.add(
          entries[i].line,
          "duplicate: " + show_(items(z), entries[i].mask) + " is reported again" +
              (first > 0 ? " (first on line " + std::to_string(first) + ")" : std::string()));
      continue;
    }
    entries[kept++] = entries[i];
  }
  entries.resize(kept);
}

void RuleGroups::close() {
  if (current_ == kNone) return;
  const std::uint32_t z = current_;
  current_ = kNone;
  const std::int64_t firstLine = group_.front().line;
  // Repeats must go before the sizes are compared: rules A, A, B would otherwise pass for the 3
  // rules due.
  dropRepeats(z, group_);
  const std::size_t k = sizeOf(z);
  const std::uint64_t given = splits_.each(items(z), frequent_.support(k, z - start_[k]), nullptr);
  if (group_.size() == given) {
    // Every rule reported meets the thresholds, so these are all of Z's.
    status_[z] = kComplete;
    firstLine_[z] = narrow(firstLine);
    reported_ += given;
    matching_ += given;
    return;
  }
  status_[z] = kPending;
  for (const Entry& e : group_) {
    kept_.push_back({e.mask, z, narrow(e.line)});
  }
  group_.clear();
}

void RuleGroups::finish(const Missing& missing) {
  close();
  // Number order matches the loops below, so next passes over kept_ once.
  std::ranges::sort(kept_, [](const Kept& a, const Kept& b) {
    if (a.z != b.z) return a.z < b.z;
    return a.mask != b.mask ? a.mask < b.mask : a.line < b.line;
  });
  std::vector<Entry> entries;
  std::vector<std::uint64_t> masks;
  std::vector<int> z;
  std::size_t next = 0;
  for (std::size_t k = 2; k < frequent_.levels(); ++k) {
    for (std::size_t i = 0; i < frequent_.count(k); ++i) {
      const std::uint32_t id = this->id(k, i);
      entries.clear();
      while (next < kept_.size() && kept_[next].z == id) {
        entries.push_back({kept_[next].mask, kept_[next].line});
        ++next;
      }
      // close already added this itemset to both totals.
      if (status_[id] == kComplete) continue;
      dropRepeats(id, entries);
      reported_ += entries.size();
      masks.clear();
      for (const Entry& e : entries) masks.push_back(e.mask);
      // A copy in z, since missing may call items(), which overwrites items_ while each still
      // reads its span.
      frequent_.items(k, i, z);
      matching_ += splits_.each(z, frequent_.support(k, i),
                                [&](std::uint64_t mask, const RuleCounts& counts) {
                                  if (!std::ranges::binary_search(masks, mask)) {
                                    missing(id, mask, counts);
                                  }
                                });
    }
  }
  kept_.clear();
}

}  // namespace apriori::check
