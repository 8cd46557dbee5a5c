// Which rules of each frequent itemset a rule file reported, kept as little
// as possible. A run of consecutive rules of one itemset Z (how apriori-mine
// writes them: itemset by itemset) is a group: when it ends, its distinct
// rules are counted against the rules Z gives (verify_rule_splits.h), and
// when they are all there Z is marked complete and the group forgotten; a
// later rule of Z is then a duplicate. Otherwise (rules in another order,
// --top, or some missing) the group's rules are kept, 16 bytes each, and
// compared with Z's rules at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "check/verify_problems.h"
#include "check/verify_rule_splits.h"
#include "containers/itemset_table.h"

namespace apriori::check {

class RuleGroups {
 public:
  // Names the rule of itemset items `z` whose consequent is `mask`.
  using Show = std::function<std::string(std::span<const int> z, std::uint64_t mask)>;
  // Hands over a rule that meets the thresholds but was not reported.
  using Missing = std::function<void(std::uint32_t z, std::uint64_t mask, const RuleCounts&)>;

  // Every argument must outlive this object.
  RuleGroups(const containers::ItemsetTable& frequent, RuleSplits& splits, VerifyProblems& problems,
             Show show);

  // The number of frequent itemset i of size k.
  std::uint32_t id(std::size_t k, std::size_t i) const {
    return static_cast<std::uint32_t>(start_[k] + i);
  }
  // The items of itemset `z`; valid until the next call.
  std::span<const int> items(std::uint32_t z);

  // A rule of itemset `z` that meets the thresholds, read on `line`.
  void add(std::uint32_t z, std::uint64_t mask, std::int64_t line);
  // Names the duplicates left and hands every rule that meets the
  // thresholds and was not reported to `missing`.
  void finish(const Missing& missing);

  // Distinct rules reported that meet the thresholds.
  std::uint64_t reported() const { return reported_; }
  // Rules that meet the thresholds (all of them after finish).
  std::uint64_t matching() const { return matching_; }

 private:
  enum Status : std::uint8_t { kUnseen, kComplete, kPending };
  struct Entry {
    std::uint64_t mask;
    std::int64_t line;
  };
  struct Kept {
    std::uint64_t mask;
    std::uint32_t z;
    std::uint32_t line;  // 0 beyond 2^32 - 1
  };

  void close();
  static std::uint32_t narrow(std::int64_t line) {
    return line > 0 && line <= 0xffffffffLL ? static_cast<std::uint32_t>(line) : 0;
  }
  std::size_t sizeOf(std::uint32_t z) const;
  // Sorts entries by consequent, names and drops the repeats.
  void dropRepeats(std::uint32_t z, std::vector<Entry>& entries);

  const containers::ItemsetTable& frequent_;
  RuleSplits& splits_;
  VerifyProblems& problems_;
  Show show_;
  std::vector<std::size_t> start_;  // the number of the first itemset of each size
  std::vector<std::uint8_t> status_;
  std::vector<std::uint32_t> firstLine_;  // of a complete itemset's group (0 beyond 2^32 - 1)
  static constexpr std::uint32_t kNone = 0xffffffffu;
  std::uint32_t current_ = kNone;
  std::vector<Entry> group_;
  std::vector<Kept> kept_;
  std::vector<int> items_;
  std::uint64_t reported_ = 0;
  std::uint64_t matching_ = 0;
};

}  // namespace apriori::check
