// The rule generator against brute force on random small data: every rule
// meeting the thresholds is there, in the documented order, none extra, and
// every measure equals a direct computation. Then the source it reads.
#include "mining/rules/rule_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "mining/rules/frequent_source.h"
#include "tests/mining/rules/rules_oracle.h"

using namespace apriori::data;
using namespace apriori::mining;

namespace {

using rules_oracle::Data;
using rules_oracle::PlainRule;

// Parses through the production parser, so the tables below can write thresholds the way a user
// would. The value() call throws on text the parser refuses, so a mistyped setting fails the test
// instead of running with some default.
Threshold confidence(const std::string& text) {
  std::string error;
  return parseConfidence(text, error).value();
}

Threshold lift(const std::string& text) {
  std::string error;
  return parseLift(text, error).value();
}

// One run of the generator: its outcome beside the rules in the order the callback received them,
// which is what the order checks compare.
struct Generated {
  RuleOutcome outcome;
  std::vector<PlainRule> rules;
};

// Runs the generator and converts each rule with plain() inside the callback, so the rules can be
// compared after the run has ended.
Generated generate(const FrequentSource& source, std::int64_t n, const RuleOptions& options) {
  Generated g;
  g.outcome = generateRules(source, n, options,
                            [&](const Rule& r) { g.rules.push_back(rules_oracle::plain(r)); });
  return g;
}

// The brute-force rules that pass, in the same order.
std::vector<PlainRule> expected(const Data& d, std::int64_t minSupport, const RuleOptions& o) {
  // Filtering only drops rules and never reorders them, so the order allRules produces is the
  // order the generator is held to.
  std::vector<PlainRule> kept;
  for (const PlainRule& r : rules_oracle::allRules(d, minSupport)) {
    if (o.singleConsequent && r.consequent.size() != 1) continue;
    const Threshold& c = o.minConfidence;
    // Cross-multiplied by hand: supp(XY) / supp(X) >= p / q.
    if (r.support * c.denominator < c.numerator * r.antecedentSupport) continue;
    // Lift is supp(XY) * n / (supp(X) * supp(Y)), again compared without division. With n = 10,
    // supports 2, 4, 4 and a minimum of 5/4, both sides are 80; the strict comparison keeps a rule
    // that sits exactly on the minimum.
    if (o.minLift && r.support * d.n() * o.minLift->denominator <
                         o.minLift->numerator * r.antecedentSupport * r.consequentSupport) {
      continue;
    }
    // An absent restriction admits any side. A present one must contain every item of the side,
    // not just one of them. std::ranges::includes needs both sequences sorted ascending, so
    // restriction lists have to be given in that order.
    const auto within = [](const std::optional<ItemRestriction>& restriction,
                           const std::vector<int>& side) {
      return !restriction || std::ranges::includes(restriction->items, side);
    };
    if (!within(o.antecedentItems, r.antecedent) || !within(o.consequentItems, r.consequent)) {
      continue;
    }
    // all_of is true for an empty list, so options without minimums drop nothing here. With
    // several minimums a rule has to meet each one.
    if (!std::ranges::all_of(o.minimums, [&](const MeasureMinimum& m) {
          return rules_oracle::atLeast(m.measure, r, d.n(), m.minimum.numerator,
                                       m.minimum.denominator);
        })) {
      continue;
    }
    kept.push_back(r);
  }
  return kept;
}

// Recomputes the measures from the rule's counts alone and compares them with the oracle's direct
// formulas. It checks measuresOf, not the generator, which passes on only the rule and its
// supports.
void expectMeasuresDirect(const PlainRule& r, std::int64_t n) {
  const RuleMeasures m = measuresOf(rules_oracle::view(r), n);
  const rules_oracle::Direct e = rules_oracle::direct(r, n);
  const auto near = [](double got, long double want) {
    // The tolerance is absolute up to magnitude 1 and relative above it: a wanted value of 0.2
    // allows 1e-12, a wanted value of 5 allows 5e-12.
    EXPECT_NEAR(got, static_cast<double>(want), 1e-12 * std::max(1.0L, std::fabs(want)));
  };
  near(m.relativeSupport, e.support);
  near(m.confidence, e.confidence);
  near(m.lift, e.lift);
  near(m.leverage, e.leverage);
  near(m.zhang, e.zhang);
  near(m.antecedentSupport, e.antecedentSupport);
  near(m.consequentSupport, e.consequentSupport);
  near(m.representativity, e.representativity);
  near(m.jaccard, e.jaccard);
  near(m.certainty, e.certainty);
  near(m.kulczynski, e.kulczynski);
  // The flag has to agree in both directions, and only a finite conviction is compared as a
  // number.
  EXPECT_EQ(m.convictionInfinite, e.convictionInfinite);
  if (e.convictionInfinite) {
    EXPECT_TRUE(std::isinf(m.conviction));
  } else {
    near(m.conviction, e.conviction);
  }
}

// One random data set: the arguments of randomData, then the support count from which its itemsets
// are frequent. The same minSupport must go to the source and to the brute force, or the two would
// disagree about which rules exist.
struct Shape {
  std::uint64_t seed;
  int transactions, items;
  double density;
  int everywhere;
  std::int64_t minSupport;
};

// In the last set, a single transaction, each frequent itemset has support 1 = n, so every rule
// has confidence 1 and both sides everywhere.
const Shape kShapes[] = {
    {1, 30, 8, 0.5, 0, 3}, {2, 25, 10, 0.6, 0, 4}, {3, 40, 7, 0.7, 0, 2},
    {4, 12, 9, 0.8, 1, 1},  // item 0 everywhere: P(X) = 1 and P(Y) = 1 rules
    {5, 20, 6, 0.9, 2, 5}, {6, 3, 5, 0.5, 0, 1},   {7, 1, 6, 0.7, 0, 1},
};

struct Setting {
  const char* confidence;
  const char* lift;  // "" for none
  bool single;
};

// No set has more than 40 transactions, so the highest confidence below 1 is at most 39/40 =
// 0.975. The setting 0.9999 must therefore select the same rules as 1. Confidence 0 lets every
// rule through, leaving the lift or the single consequent to decide alone.
const Setting kSettings[] = {
    {"0", "", false},    {"0.5", "", false},    {"80%", "", false},   {"1", "", false},
    {"0.6", "1", false}, {"0", "1.2", false},   {"0.3", "0.9", true}, {"0", "", true},
    {"0.75", "", true},  {"0.9999", "", false},
};

TEST(RuleGenerator, MatchesBruteForceInOrderWithEveryMeasure) {
  std::size_t total = 0, infinite = 0, everywhere = 0;
  for (const Shape& s : kShapes) {
    const Data d =
        rules_oracle::randomData(s.seed, s.transactions, s.items, s.density, s.everywhere);
    // Built once for each data set and reused by all settings, so a run that left state behind in
    // the source would show up in the next one.
    const FrequentItemsetsSource source(rules_oracle::frequent(d, s.minSupport));
    for (const Setting& set : kSettings) {
      SCOPED_TRACE("seed " + std::to_string(s.seed) + " confidence " + set.confidence + " lift " +
                   set.lift + (set.single ? " single" : ""));
      RuleOptions o;
      o.minConfidence = confidence(set.confidence);
      if (*set.lift) o.minLift = lift(set.lift);
      o.singleConsequent = set.single;
      const Generated g = generate(source, d.n(), o);
      const std::vector<PlainRule> want = expected(d, s.minSupport, o);
      ASSERT_EQ(g.outcome.status, RuleStatus::complete) << g.outcome.message;
      // Neither --top nor --max-rules is set, so nothing stands between matching and being written
      // and the two counts coincide.
      EXPECT_EQ(g.outcome.written, want.size());
      EXPECT_EQ(g.outcome.matching, want.size());
      // An ASSERT, because the loop below indexes both vectors up to want.size().
      ASSERT_EQ(g.rules.size(), want.size());
      for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(g.rules[i], want[i]) << "rule " << i;
        expectMeasuresDirect(g.rules[i], d.n());
        // Equal supports mean confidence 1. This includes rules whose consequent is everywhere,
        // for which conviction is 1 rather than infinite.
        infinite += g.rules[i].support == g.rules[i].antecedentSupport;
        everywhere +=
            g.rules[i].consequentSupport == d.n() || g.rules[i].antecedentSupport == d.n();
      }
      total += want.size();
    }
  }
  // The data must reach the cases it is there for.
  EXPECT_GT(total, 5000u);
  EXPECT_GT(infinite, 100u);
  EXPECT_GT(everywhere, 100u);
}

// Fills in the item ids directly, without going through names and resolveRestrictions. Pass them
// in ascending order, as expected() searches them as a sorted range.
ItemRestriction restrictedTo(std::vector<int> items) {
  ItemRestriction restriction;
  restriction.items = std::move(items);
  return restriction;
}

// Takes the option's own form, such as "jaccard=0.3", and throws on text the parser refuses.
MeasureMinimum minimum(const std::string& text) {
  std::string error;
  return parseMeasureMinimum(text, error).value();
}

// The minimums of the measures without an option of their own, and the item
// restrictions, alone and together, against the brute-force rules; each
// setting must drop some rules and keep some.
TEST(RuleGenerator, MinimumsAndItemRestrictionsMatchBruteForce) {
  // An empty optional means no restriction on that side, which differs from a restriction to an
  // empty list.
  struct Setting {
    std::vector<std::string> minimums;
    std::optional<std::vector<int>> antecedents, consequents;
  };
  // Certainty can be negative, so -0.1 checks a minimum with a negative numerator. The last
  // setting combines all three kinds, and item 5 is allowed on either side there.
  const std::vector<Setting> settings = {
      {{"jaccard=0.3"}, {}, {}},
      {{"certainty=0.25"}, {}, {}},
      {{"certainty=-0.1"}, {}, {}},
      {{"kulczynski=55%"}, {}, {}},
      {{"antecedent-support=0.4"}, {}, {}},
      {{"consequent-support=0.45"}, {}, {}},
      {{"leverage=0.01", "zhang=0.2"}, {}, {}},
      {{"conviction=1.5"}, {}, {}},
      {{}, std::vector<int>{0, 2, 3}, {}},
      {{}, {}, std::vector<int>{1, 4}},
      {{"jaccard=0.2"}, std::vector<int>{0, 1, 2, 5}, std::vector<int>{3, 4, 5}},
  };
  const Data d = rules_oracle::randomData(21, 40, 7, 0.55, 1);
  const FrequentItemsetsSource source(rules_oracle::frequent(d, 4));
  // The number of rules with default options, the baseline that each setting must stay strictly
  // below.
  const std::size_t all = expected(d, 4, RuleOptions{}).size();
  for (const Setting& s : settings) {
    RuleOptions o;
    std::string name;
    for (const std::string& text : s.minimums) {
      o.minimums.push_back(minimum(text));
      name += text + " ";
    }
    if (s.antecedents) o.antecedentItems = restrictedTo(*s.antecedents);
    if (s.consequents) o.consequentItems = restrictedTo(*s.consequents);
    SCOPED_TRACE(name + (s.antecedents ? "antecedents " : "") +
                 (s.consequents ? "consequents" : ""));
    const Generated g = generate(source, d.n(), o);
    const std::vector<PlainRule> want = expected(d, 4, o);
    ASSERT_EQ(g.outcome.status, RuleStatus::complete) << g.outcome.message;
    // Compares whole vectors, so the order counts as well as the contents.
    EXPECT_EQ(g.rules, want);
    EXPECT_EQ(g.outcome.matching, want.size());
    EXPECT_GT(want.size(), 0u);
    EXPECT_LT(want.size(), all);
  }
  // The item names resolve to their ids, or the first unknown one is named.
  const ItemLabels labels = ItemLabels::names({"milk", "bread", "a,b"});
  RuleOptions o;
  o.antecedentItems = ItemRestriction{{"a,b", "milk", "milk"}, {}};
  EXPECT_EQ(resolveRestrictions(o, labels), "");
  // Ids are positions in the label list: "a,b" is 2 and "milk" is 0. The result is sorted and the
  // repeated "milk" appears once; the comma inside a name does not split it.
  EXPECT_EQ(o.antecedentItems->items, (std::vector<int>{0, 2}));
  // "bread" is known, so the message has to pass over it and name "eggs", together with the option
  // it was given to.
  o.consequentItems = ItemRestriction{{"bread", "eggs"}, {}};
  EXPECT_EQ(resolveRestrictions(o, labels),
            "--consequent-items: \"eggs\" is not an item of the transactions");
}

// Writes a rule as "0 2 -> 1". The space follows each left item and precedes each right item, so
// none is left over at either end.
std::string show(const PlainRule& r) {
  std::string text;
  for (int item : r.antecedent) text += std::to_string(item) + " ";
  text += "->";
  for (int item : r.consequent) {
    text += ' ';
    text += std::to_string(item);
  }
  return text;
}

std::vector<std::string> shown(const std::vector<PlainRule>& rules) {
  std::vector<std::string> text;
  for (const PlainRule& r : rules) text.push_back(show(r));
  return text;
}

// {0 1 2} in 4 of 5 transactions, 0 alone in the fifth: every rule with 0
// alone on the left has confidence 4/5 exactly, the others 4/4. Shows the
// order within one itemset, the consequents of two items, and the
// boundary: 0.8 keeps all twelve, the least step above drops exactly the
// three rules 0 -> ....
TEST(RuleGenerator, ConsequentsOfAnySizeVersusOneItemOnTheBoundary) {
  Data d;
  d.items = 3;
  // Each row is a bit mask in which bit i stands for item i, so 0b111 holds all three items and
  // 0b001 only item 0.
  d.rows = {0b111, 0b111, 0b111, 0b111, 0b001};
  const FrequentItemsetsSource source(rules_oracle::frequent(d, 1));
  RuleOptions o;
  o.minConfidence = confidence("0.8");
  // Smaller itemsets come first: {0 1}, {0 2}, {1 2}, then {0 1 2}. Within an itemset the one-item
  // consequents precede the two-item ones, each group ascending, so {0 1} gives 1 -> 0 before 0 ->
  // 1.
  EXPECT_EQ(shown(generate(source, d.n(), o).rules),
            (std::vector<std::string>{"1 -> 0", "0 -> 1", "2 -> 0", "0 -> 2", "2 -> 1", "1 -> 2",
                                      "1 2 -> 0", "0 2 -> 1", "0 1 -> 2", "2 -> 0 1", "1 -> 0 2",
                                      "0 -> 1 2"}));
  o.singleConsequent = true;
  // Only the last three rules, those with two items on the right, disappear; the order of the
  // other nine is unchanged.
  EXPECT_EQ(shown(generate(source, d.n(), o).rules),
            (std::vector<std::string>{"1 -> 0", "0 -> 1", "2 -> 0", "0 -> 2", "2 -> 1", "1 -> 2",
                                      "1 2 -> 0", "0 2 -> 1", "0 1 -> 2"}));
  // The options are reused, so the single-consequent limit must be lifted again before the next
  // threshold is tried.
  o.singleConsequent = false;
  o.minConfidence = confidence("0.8000001");
  // For 0 -> 1 the comparison is now 4 * 10000000 = 40000000 against 8000001 * 5 = 40000005, so it
  // falls short by a margin that exact integers still see.
  EXPECT_EQ(shown(generate(source, d.n(), o).rules),
            (std::vector<std::string>{"1 -> 0", "2 -> 0", "2 -> 1", "1 -> 2", "1 2 -> 0",
                                      "0 2 -> 1", "0 1 -> 2", "2 -> 0 1", "1 -> 0 2"}));
}

}  // namespace
