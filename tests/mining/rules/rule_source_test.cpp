// The in-memory FrequentSource, sources the generator must refuse with one
// line rather than crash or write wrong rules, and rules from a real
// design's mining against brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "mining/collect.h"
#include "mining/designs/design.h"
#include "mining/rules/frequent_source.h"
#include "mining/rules/rule_generator.h"
#include "tests/mining/rules/rules_oracle.h"

using namespace apriori::data;
using namespace apriori::mining;

namespace {

using rules_oracle::Data;
using rules_oracle::PlainRule;

TEST(FrequentItemsetsSource, FindsEveryItemsetAndNothingElse) {
  const Data d = rules_oracle::randomData(21, 40, 10, 0.5);
  const FrequentItemsets f = rules_oracle::frequent(d, 3);
  const FrequentItemsetsSource source(f);
  std::size_t visited = 0;
  FrequentItemsets again;
  source.forEach([&](std::span<const int> items, std::int64_t support) {
    ++visited;
    if (again.levels.size() < items.size()) {
      again.levels.push_back(FrequentLevel{static_cast<int>(items.size()), {}, {}});
    }
    again.levels[items.size() - 1].add(items, support);
  });
  EXPECT_EQ(again, f);  // every itemset, in order
  // Every subset of the items: found with its count exactly when frequent.
  std::size_t found = 0;
  for (std::uint32_t mask = 1; mask < (1u << d.items); ++mask) {
    const std::vector<int> items = rules_oracle::itemsOf(mask);
    const std::int64_t count = rules_oracle::count(d, mask);
    const std::optional<std::int64_t> s = source.support(items);
    if (count >= 3) {
      ASSERT_TRUE(s.has_value()) << showItemset(items);
      EXPECT_EQ(*s, count);
      ++found;
    } else {
      EXPECT_FALSE(s.has_value()) << showItemset(items);
    }
  }
  EXPECT_EQ(found, visited);
  // The batch lookup gives the same, 0 for the itemsets that are not
  // frequent, for every size (batches longer than the table fetches at once).
  for (int size = 1; size <= d.items + 1; ++size) {
    std::vector<int> flat;
    std::vector<std::int64_t> want;
    for (std::uint32_t mask = 1; mask < (1u << d.items); ++mask) {
      if (std::popcount(mask) != size) continue;
      const std::vector<int> items = rules_oracle::itemsOf(mask);
      flat.insert(flat.end(), items.begin(), items.end());
      want.push_back(source.support(items).value_or(0));
    }
    std::vector<std::int64_t> got(want.size(), -1);
    source.supports(flat, static_cast<std::size_t>(size), got);
    EXPECT_EQ(got, want) << "size " << size;
    std::vector<std::int64_t> byDefault(want.size(), -1);
    source.FrequentSource::supports(flat, static_cast<std::size_t>(size), byDefault);
    EXPECT_EQ(byDefault, want) << "size " << size;
  }
  EXPECT_FALSE(source.support({}).has_value());
  const std::vector<int> longer(12, 1), unknown{99}, negative{-1, 3};
  EXPECT_FALSE(source.support(longer).has_value());
  EXPECT_FALSE(source.support(unknown).has_value());
  EXPECT_FALSE(source.support(negative).has_value());
  EXPECT_FALSE(FrequentItemsetsSource(FrequentItemsets{}).support(unknown).has_value());
}

TEST(FrequentItemsetsSource, RefusesWhatItCannotHold) {
  FrequentItemsets f;
  f.levels.push_back(FrequentLevel{2, {1, 2}, {5}});  // a pair where the singletons belong
  EXPECT_THROW(FrequentItemsetsSource{f}, std::invalid_argument);
  f.levels = {FrequentLevel{1, {1, 2}, {5, 0}}};  // support 0: would read as an empty slot
  EXPECT_THROW(FrequentItemsetsSource{f}, std::invalid_argument);
  f.levels = {FrequentLevel{1, {1}, {std::int64_t{1} << 32}}};
  EXPECT_THROW(FrequentItemsetsSource{f}, std::invalid_argument);
}

// A source with exactly the itemsets given, for faults no mining makes.
// Only the first `visited` are handed to forEach when set; all are found.
class ListSource : public FrequentSource {
 public:
  void add(std::vector<int> items, std::int64_t support) { sets_.push_back({items, support}); }
  void forEach(
      const std::function<void(std::span<const int>, std::int64_t)>& visit) const override {
    for (std::size_t i = 0; i < sets_.size() && i < visited; ++i) {
      visit(sets_[i].first, sets_[i].second);
    }
  }
  std::size_t visited = SIZE_MAX;
  std::optional<std::int64_t> support(std::span<const int> items) const override {
    for (const auto& [stored, support] : sets_) {
      if (std::equal(stored.begin(), stored.end(), items.begin(), items.end())) return support;
    }
    return std::nullopt;
  }

 private:
  std::vector<std::pair<std::vector<int>, std::int64_t>> sets_;
};

struct Refused {
  RuleOutcome outcome;
  std::size_t rules = 0;
};

Refused run(const ListSource& source, std::int64_t n) {
  Refused r;
  r.outcome = generateRules(source, n, RuleOptions{}, [&](const Rule&) { ++r.rules; });
  return r;
}

TEST(BadSource, MissingSubsetIsNamed) {
  ListSource s;  // {1 2} and {2} but no {1}: mined with a minimum size, say
  s.add({2}, 5);
  s.add({1, 2}, 4);
  const Refused r = run(s, 10);
  EXPECT_EQ(r.outcome.status, RuleStatus::badSource);
  EXPECT_EQ(r.outcome.message,
            "the itemset {1}, part of the frequent {1 2}, is not among the frequent itemsets; "
            "rules need all of them, of every size");
}

TEST(BadSource, InconsistentSupportsAreRefused) {
  struct Case {
    std::int64_t n, single1, single2, pair;
    const char* message;
  };
  const Case cases[] = {
      {10, 3, 5, 4, "the itemset {1} has support 3, below the 4 of its superset {1 2}"},
      {10, 5, 3, 4, "the itemset {2} has support 3, below the 4"},
      {10, 11, 5, 4, "has support 11, below the 4 of its superset {1 2} or above the 10"},
      {10, 5, 5, 0, "the frequent itemset {1 2} has support 0, not from 1 to the 10 transactions"},
      {3, 5, 5, 4, "has support 4, not from 1 to the 3 transactions"},
  };
  for (const Case& c : cases) {
    ListSource s;
    s.add({1}, c.single1);
    s.add({2}, c.single2);
    s.add({1, 2}, c.pair);
    const Refused r = run(s, c.n);
    EXPECT_EQ(r.outcome.status, RuleStatus::badSource) << c.message;
    EXPECT_NE(r.outcome.message.find(c.message), std::string::npos) << r.outcome.message;
    EXPECT_EQ(r.outcome.message.find('\n'), std::string::npos);
  }
}

TEST(BadSource, TransactionCountOutOfRange) {
  ListSource s;
  s.add({1}, 1);
  for (std::int64_t n : {std::int64_t{0}, std::int64_t{-5}, std::int64_t{INT_MAX} + 1}) {
    const Refused r = run(s, n);
    EXPECT_EQ(r.outcome.status, RuleStatus::badSource);
    EXPECT_NE(r.outcome.message.find("rules need from 1 to 2147483647 transactions"),
              std::string::npos)
        << r.outcome.message;
  }
}

// No downward-closed family has an itemset of 65 items (it would need 2^65
// subsets), but a source might hand one over: refused, not a shift past 64 bits.
TEST(BadSource, ItemsetTooLargeToSplit) {
  ListSource s;
  std::vector<int> huge;
  for (int i = 0; i < 65; ++i) huge.push_back(i);
  s.add(huge, 2);
  const Refused r = run(s, 10);
  EXPECT_EQ(r.outcome.status, RuleStatus::badSource);
  EXPECT_NE(r.outcome.message.find("more than 64 items"), std::string::npos) << r.outcome.message;
  EXPECT_EQ(r.rules, 0u);
}

// The largest itemset that can be split: 64 items, one bit each in the
// consequent masks, the last one included. Only Z itself is visited (its
// subsets are there to be looked up). Rules of confidence 1 are those whose
// consequent lies within the last three items, joined up to all three.
TEST(LargeItemset, SixtyFourItemsSplitAtTheLastBit) {
  ListSource s;
  s.visited = 1;
  std::vector<int> all;
  for (int i = 0; i < 64; ++i) all.push_back(i);
  s.add(all, 7);
  const auto without = [&](std::vector<int> gone) {
    std::vector<int> rest;
    for (int i : all) {
      if (std::find(gone.begin(), gone.end(), i) == gone.end()) rest.push_back(i);
    }
    return rest;
  };
  for (int i = 0; i < 64; ++i) {
    s.add(without({i}), i < 61 ? 100 : 7);
    s.add({i}, 50);
  }
  for (std::vector<int> y :
       std::vector<std::vector<int>>{{61, 62}, {61, 63}, {62, 63}, {61, 62, 63}}) {
    s.add(without(y), 7);
    s.add(y, 50);
  }
  std::string error;
  RuleOptions o;
  o.minConfidence = parseConfidence("1", error).value();
  std::vector<std::vector<int>> consequents;
  const RuleOutcome out = generateRules(s, 100, o, [&](const Rule& r) {
    EXPECT_EQ(r.antecedent.size() + r.consequent.size(), 64u);
    EXPECT_EQ(r.consequentSupport, 50);
    consequents.emplace_back(r.consequent.begin(), r.consequent.end());
  });
  EXPECT_EQ(out.status, RuleStatus::complete) << out.message;
  EXPECT_EQ(consequents, (std::vector<std::vector<int>>{
                             {61}, {62}, {63}, {61, 62}, {61, 63}, {62, 63}, {61, 62, 63}}));
}

// The emit callback may throw (a full disk); the exception reaches the caller.
TEST(Emit, AnExceptionReachesTheCaller) {
  const Data d = rules_oracle::randomData(22, 10, 5, 0.7);
  const FrequentItemsetsSource source(rules_oracle::frequent(d, 1));
  EXPECT_THROW(generateRules(source, d.n(), RuleOptions{},
                             [](const Rule&) { throw std::runtime_error("disk full"); }),
               std::runtime_error);
}

// From transactions through a real design's mining to rules: the same rules
// as brute force over the same transactions.
TEST(FromAMining, RulesOfTheVerticalDesignMatchBruteForce) {
  const Design* design = findDesign("vertical");
  ASSERT_NE(design, nullptr);
  const Data d = rules_oracle::randomData(23, 60, 12, 0.45, 1);
  std::vector<std::vector<int>> rows;
  for (std::uint32_t row : d.rows) rows.push_back(rules_oracle::itemsOf(row));
  MineParams params;
  params.minSupport = 6;
  params.threads = 2;
  const FrequentItemsetsSource source(
      mineToResult(*design, TransactionList::fromRows(rows, d.items), params));
  std::string error;
  RuleOptions o;
  o.minConfidence = parseConfidence("0.7", error).value();
  std::vector<PlainRule> got;
  const RuleOutcome out = generateRules(
      source, d.n(), o, [&](const Rule& r) { got.push_back(rules_oracle::plain(r)); });
  ASSERT_EQ(out.status, RuleStatus::complete) << out.message;
  std::vector<PlainRule> want;
  for (const PlainRule& r : rules_oracle::allRules(d, 6)) {
    if (r.support * 10 >= 7 * r.antecedentSupport) want.push_back(r);
  }
  ASSERT_GT(want.size(), 100u);
  EXPECT_EQ(got, want);
}

}  // namespace
