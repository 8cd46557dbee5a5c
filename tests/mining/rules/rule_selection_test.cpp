// Choosing among the rules: --top K by each measure against a brute-force
// ranking, ties in the documented order, and --max-rules, which stops with a
// message instead of writing fewer rules than there are.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "mining/rules/frequent_source.h"
#include "mining/rules/rule_generator.h"
#include "mining/rules/top_rules.h"
#include "tests/mining/rules/rules_oracle.h"

using namespace apriori::mining;

namespace {

using rules_oracle::Data;
using rules_oracle::PlainRule;

Threshold confidence(const std::string& text) {
  std::string error;
  return parseConfidence(text, error).value();
}

struct Generated {
  RuleOutcome outcome;
  std::vector<PlainRule> rules;
};

Generated generate(const FrequentSource& source, std::int64_t n, const RuleOptions& options) {
  Generated g;
  g.outcome = generateRules(source, n, options,
                            [&](const Rule& r) { g.rules.push_back(rules_oracle::plain(r)); });
  return g;
}

// Every rule at the confidence, ranked: measure larger first, then
// antecedent, then consequent, lexicographic.
std::vector<PlainRule> ranked(const Data& d, std::int64_t minSupport, const Threshold& c,
                              Measure by) {
  std::vector<PlainRule> rules;
  for (const PlainRule& r : rules_oracle::allRules(d, minSupport)) {
    if (r.support * c.denominator >= c.numerator * r.antecedentSupport) rules.push_back(r);
  }
  std::stable_sort(rules.begin(), rules.end(), [&](const PlainRule& a, const PlainRule& b) {
    const long double ka = rules_oracle::rankKey(by, a, d.n());
    const long double kb = rules_oracle::rankKey(by, b, d.n());
    if (ka != kb) return ka > kb;
    if (a.antecedent != b.antecedent) return a.antecedent < b.antecedent;
    return a.consequent < b.consequent;
  });
  return rules;
}

TEST(TopRules, TheKBestByEveryMeasureInRankOrder) {
  const Data d = rules_oracle::randomData(11, 24, 8, 0.6, 1);
  const FrequentItemsetsSource source(rules_oracle::frequent(d, 3));
  for (const char* c : {"0", "0.6"}) {
    for (Measure by : kAllMeasures) {
      const std::vector<PlainRule> all = ranked(d, 3, confidence(c), by);
      ASSERT_GT(all.size(), 200u);
      for (std::uint64_t k :
           {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{100},
            std::uint64_t{all.size()}, std::uint64_t{all.size() + 5}}) {
        SCOPED_TRACE(std::string(measureName(by)) + " top " + std::to_string(k) + " at " + c);
        RuleOptions o;
        o.minConfidence = confidence(c);
        o.top = TopRequest{k, by};
        const Generated g = generate(source, d.n(), o);
        const std::vector<PlainRule> want(all.begin(), all.begin() + std::min(k, all.size()));
        ASSERT_EQ(g.outcome.status, RuleStatus::complete) << g.outcome.message;
        EXPECT_EQ(g.outcome.matching, all.size());
        EXPECT_EQ(g.outcome.written, want.size());
        EXPECT_EQ(g.rules, want);
      }
    }
  }
}

// Six rules of confidence 1 tie; the order among them is by antecedent,
// then consequent, not the order they were found in.
TEST(TopRules, TiesByAntecedentThenConsequent) {
  Data d;
  d.items = 3;
  d.rows = {0b111, 0b111, 0b111, 0b001, 0b010};
  // supports: 0: 4, 1: 4, 2: 3, {0 1}: 3, {0 2}: 3, {1 2}: 3, {0 1 2}: 3.
  const FrequentItemsetsSource source(rules_oracle::frequent(d, 1));
  RuleOptions o;
  o.top = TopRequest{5, Measure::confidence};
  const Generated g = generate(source, d.n(), o);
  std::vector<std::string> text;
  for (const PlainRule& r : g.rules) {
    std::string t =
        ::testing::PrintToString(r.antecedent) + "->" + ::testing::PrintToString(r.consequent);
    text.push_back(t);
  }
  // Confidence 1: 2 -> 0, 2 -> 1, 2 -> 0 1, 0 2 -> 1, 1 2 -> 0, 0 1 -> 2.
  EXPECT_EQ(text, (std::vector<std::string>{"{ 0, 1 }->{ 2 }", "{ 0, 2 }->{ 1 }", "{ 1, 2 }->{ 0 }",
                                            "{ 2 }->{ 0 }", "{ 2 }->{ 0, 1 }"}));
  EXPECT_EQ(g.outcome.matching, 12u);
}

// Four champions come first and stay; then each rule is better than the
// last, so every one replaces the fifth kept, the copies of the replaced
// pile up and are compacted away many times over, moving the champions.
// Every rule kept must come out whole.
TEST(TopRules, KeepsItemsWholeThroughManyReplacements) {
  const std::int64_t n = 100000;
  TopRules top(5, Measure::support, n);
  const auto rule = [](int i, std::int64_t support) {
    return PlainRule{{i, i + 1, i + 2}, {i + 3 + i % 4}, support, support, support};
  };
  for (int c = 0; c < 4; ++c) top.offer(rules_oracle::view(rule(-10 - c, n - c)));
  for (int i = 1; i <= 20000; ++i) {
    top.offer(rules_oracle::view(rule(i, i)));
    top.offer(rules_oracle::view(rule(i, 0)));  // never kept
  }
  std::vector<PlainRule> got;
  top.drain([&](const Rule& r) { got.push_back(rules_oracle::plain(r)); });
  EXPECT_EQ(got, (std::vector<PlainRule>{rule(-10, n), rule(-11, n - 1), rule(-12, n - 2),
                                         rule(-13, n - 3), rule(20000, 20000)}));
}

TEST(MaxRules, StopsWhenMoreWouldBeWrittenNeverTruncatesSilently) {
  const Data d = rules_oracle::randomData(12, 20, 7, 0.6);
  const FrequentItemsetsSource source(rules_oracle::frequent(d, 2));
  RuleOptions o;
  o.minConfidence = confidence("0.5");
  const Generated all = generate(source, d.n(), o);
  const std::uint64_t m = all.rules.size();
  ASSERT_GT(m, 50u);

  o.maxRules = m;  // exactly as many: complete
  Generated g = generate(source, d.n(), o);
  EXPECT_EQ(g.outcome.status, RuleStatus::complete);
  EXPECT_EQ(g.rules, all.rules);

  o.maxRules = m - 1;  // one too few: stops, says so
  g = generate(source, d.n(), o);
  EXPECT_EQ(g.outcome.status, RuleStatus::tooMany);
  EXPECT_EQ(g.outcome.message, "more than " + std::to_string(m - 1) +
                                   " rules; raise --confidence or use --top (or raise "
                                   "--max-rules)");
  EXPECT_EQ(g.outcome.written, m - 1);
  EXPECT_EQ(g.rules, std::vector<PlainRule>(all.rules.begin(), all.rules.end() - 1));

  o.maxRules = 0;
  g = generate(source, d.n(), o);
  EXPECT_EQ(g.outcome.status, RuleStatus::tooMany);
  EXPECT_TRUE(g.rules.empty());

  // With --top the rules to write are at most K: no stop while K fits.
  o.maxRules = 10;
  o.top = TopRequest{10, Measure::lift};
  g = generate(source, d.n(), o);
  EXPECT_EQ(g.outcome.status, RuleStatus::complete);
  EXPECT_EQ(g.rules.size(), 10u);
  EXPECT_EQ(g.outcome.matching, m);

  // K above the limit and more rules than the limit: stops, writes nothing.
  o.top = TopRequest{11, Measure::lift};
  g = generate(source, d.n(), o);
  EXPECT_EQ(g.outcome.status, RuleStatus::tooMany);
  EXPECT_EQ(g.outcome.message, "more than 10 rules to write; lower --top or raise --max-rules");
  EXPECT_TRUE(g.rules.empty());

  // K above the limit but few rules: complete.
  o.maxRules = m;
  o.top = TopRequest{m + 100, Measure::lift};
  g = generate(source, d.n(), o);
  EXPECT_EQ(g.outcome.status, RuleStatus::complete);
  EXPECT_EQ(g.rules.size(), m);
}

TEST(StopRequest, EndsTheGenerationAndSaysSo) {
  const Data d = rules_oracle::randomData(13, 30, 10, 0.5);
  const FrequentItemsetsSource source(rules_oracle::frequent(d, 2));
  ASSERT_GT(source.itemsets().total(), 200u);
  std::atomic<int> asked{0};
  RuleOptions o;
  o.stopRequested = [&] { return ++asked >= 2; };
  const Generated g = generate(source, d.n(), o);
  EXPECT_EQ(g.outcome.status, RuleStatus::interrupted);
  EXPECT_FALSE(g.outcome.message.empty());
  EXPECT_EQ(asked.load(), 2);
  o.stopRequested = [] { return false; };
  EXPECT_EQ(generate(source, d.n(), o).outcome.status, RuleStatus::complete);
}

}  // namespace
