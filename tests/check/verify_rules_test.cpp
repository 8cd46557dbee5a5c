// Tests of the rule checker (check/verify_rules.h): its measures
// against hand-computed values and the textbook formulas, the rules the
// generator gives PASS whatever the options and the order, every planted
// fault FAILs naming the rule and its line, thresholds are exact on their
// boundary, --top and --max-rules are judged as documented, and two
// processes checking their shares stay in step.
#include "check/verify_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "check/verify_rule_values.h"
#include "mining/rules/rule_generator.h"
#include "results/rule_columns.h"
#include "tests/check/verify_test_support.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::results;
using namespace apriori::check;

namespace {

using namespace verify_test;

// --- The measures -----------------------------------------------------------

double value(RuleValue which, std::int64_t both, std::int64_t x, std::int64_t y, std::int64_t n) {
  return toDouble(exactValue(which, RuleCounts{both, x, y, n}));
}

TEST(VerifyRuleValues, AreTheHandComputedValues) {
  // N = 40, supp(XY) = 12, supp(X) = 18, supp(Y) = 25.
  EXPECT_DOUBLE_EQ(value(kRelativeSupport, 12, 18, 25, 40), 0.3);
  EXPECT_DOUBLE_EQ(value(kConfidence, 12, 18, 25, 40), 2.0 / 3);
  // Lift is supp(XY) x N / (supp(X) x supp(Y)), here 12 x 40 = 480 over 18 x 25 = 450, about
  // 1.067.
  EXPECT_DOUBLE_EQ(value(kLift, 12, 18, 25, 40), 480.0 / 450);
  EXPECT_DOUBLE_EQ(value(kLeverage, 12, 18, 25, 40), 0.3 - 0.45 * 0.625);
  // Here 1 - supp(Y)/N = 0.375 and 1 - confidence = 1/3, which gives 1.125. The denominator
  // reaches zero when the confidence is 1, a case the next test covers.
  EXPECT_DOUBLE_EQ(value(kConviction, 12, 18, 25, 40), (1 - 0.625) / (1 - 2.0 / 3));
  // zhang: (0.3 - 0.28125) / max(0.3 x 0.55, 0.45 x (0.625 - 0.3)) = 0.01875 / 0.165
  EXPECT_DOUBLE_EQ(value(kZhang, 12, 18, 25, 40), 0.01875 / 0.165);
  // A negative association: zhang's other denominator.
  EXPECT_DOUBLE_EQ(value(kZhang, 2, 20, 20, 40), (0.05 - 0.25) / 0.5 / 0.45);
  // Both sides hold half of the transactions, so independence would give 0.25, while they meet in
  // 2 of 40 = 0.05. The difference keeps its sign.
  EXPECT_DOUBLE_EQ(value(kLeverage, 2, 20, 20, 40), -0.2);
}

// These are compared with EXPECT_EQ, without the few units in the last place that EXPECT_DOUBLE_EQ
// allows: a limit value has to come out as exactly 0, 1 or infinity.
TEST(VerifyRuleValues, SpecialValuesAreTheFormatsOwn) {
  // X never without Y, Y not everywhere: conviction infinite.
  EXPECT_EQ(value(kConviction, 10, 10, 20, 40), std::numeric_limits<double>::infinity());
  // Y everywhere: conviction 1 (0/0), lift 1, leverage 0, zhang 0.
  EXPECT_EQ(value(kConviction, 30, 30, 40, 40), 1.0);
  EXPECT_EQ(value(kLift, 30, 30, 40, 40), 1.0);
  EXPECT_EQ(value(kLeverage, 30, 30, 40, 40), 0.0);
  // The difference from independence is 0.75 - 0.75 x 1 = 0 over a denominator of 0.75 x 0.25, so
  // this is an ordinary zero. With X everywhere the denominator vanishes too.
  EXPECT_EQ(value(kZhang, 30, 30, 40, 40), 0.0);
  // X everywhere: zhang 0 (0/0).
  EXPECT_EQ(value(kZhang, 20, 40, 20, 40), 0.0);
  // Independence is exactly zero, whatever a floating-point product would say.
  EXPECT_EQ(value(kLeverage, 1173, 2346, 1599, 3198), 0.0);
}

// The exact fractions agree with the textbook formulas in probabilities.
TEST(VerifyRuleValues, AgreeWithTheTextbookFormulas) {
  // The fixed seed repeats the same sequence of engine output on each run, and the failure message
  // prints the four counts, so a failing round can be tried again by hand.
  std::mt19937_64 random(7);
  for (int round = 0; round < 20000; ++round) {
    // With n at most 2^30, a product of two counts is at most 2^60 and still fits std::int64_t.
    const std::int64_t n = std::uniform_int_distribution<std::int64_t>(1, 1 << 30)(random);
    const std::int64_t x = std::uniform_int_distribution<std::int64_t>(1, n)(random);
    const std::int64_t y = std::uniform_int_distribution<std::int64_t>(1, n)(random);
    // X and Y must share at least x + y - n transactions: with n = 10, x = 8 and y = 7 at least 5
    // hold both. The lower bound of 1 keeps supp(XY) positive, and the smaller of the two supports
    // is the upper bound.
    const std::int64_t low = std::max<std::int64_t>(1, x + y - n);
    const std::int64_t high = std::min(x, y);
    if (low > high) continue;
    const std::int64_t both = std::uniform_int_distribution<std::int64_t>(low, high)(random);
    // Each of these makes a textbook denominator zero: x == n gives zhang 0/0, y == n gives
    // certainty and conviction 0/0, and x == both, a confidence of 1, divides conviction by zero.
    if (x == n || y == n || x == both) continue;  // the special cases above
    const long double pxy = static_cast<long double>(both) / n;
    const long double px = static_cast<long double>(x) / n;
    const long double py = static_cast<long double>(y) / n;
    const long double confidence = pxy / px;
    // The entries must stand in the order of RuleValue, because the loop below uses one index both
    // for this table and, cast to RuleValue, for exactValue. A new value has to be added here at
    // its own position.
    const long double textbook[kRuleValues] = {
        pxy, confidence, confidence / py, pxy - px * py, (1 - py) / (1 - confidence),
        (pxy - px * py) / std::max(pxy * (1 - px), px * (py - pxy)),
        // mlxtend's, from its association_rules of 0.25.
        px, py, 1, pxy / (px + py - pxy), (confidence - py) / (1 - py), (pxy / px + pxy / py) / 2};
    for (std::size_t v = 0; v < kRuleValues; ++v) {
      const double mine = value(static_cast<RuleValue>(v), both, x, y, n);
      const long double expected = textbook[v];
      // Leverage and zhang lose digits to cancellation in the textbook form.
      const long double slack = v == kLeverage || v == kZhang || v == kCertainty ? 1e-9L : 1e-12L;
      // The tolerance is relative to the expected value, with a floor of 1e-9 under that value.
      // Without the floor a leverage of exactly zero would allow no difference at all; with it,
      // 1e-9 x 1e-9 = 1e-18 is allowed.
      ASSERT_LE(std::fabs(mine - expected), slack * std::max(std::fabs(expected), 1e-9L))
          << kRuleValueNames[v] << " of " << both << ", " << x << ", " << y << ", " << n;
    }
  }
}

TEST(VerifyRuleValues, AWrittenValueMatchesAtItsFormsPrecisionOnly) {
  const double third = 2.0 / 3;
  // At six significant digits 2/3 rounds to 0.666667. One unit more in the last place is already a
  // different value, and 0.66667 stands for 0.666670, three units away.
  EXPECT_TRUE(sameValue(0.666667, third, ValuePrecision::sixDigits));
  EXPECT_FALSE(sameValue(0.666668, third, ValuePrecision::sixDigits));
  EXPECT_FALSE(sameValue(0.66667, third, ValuePrecision::sixDigits)) << "five digits";
  EXPECT_TRUE(sameValue(10, 9.999996, ValuePrecision::sixDigits)) << "rounded up to 10";
  // The digits are counted from the first one that is not zero, so small numbers keep their
  // precision: 1.234567e-07 rounds to 1.23457e-07. A count of decimal places would turn both into
  // zero.
  EXPECT_TRUE(sameValue(1.23457e-07, 1.234567e-07, ValuePrecision::sixDigits));
  EXPECT_TRUE(sameValue(0.6666666666666666, third, ValuePrecision::roundTrip));
  // The same text passes at six digits above. It is about 3.3e-7 away from 2/3, far more than
  // rounding of a double explains, so the precision has to match the form the values were read
  // from.
  EXPECT_FALSE(sameValue(0.666667, third, ValuePrecision::roundTrip));
  EXPECT_FALSE(sameValue(1e-17, 0, ValuePrecision::roundTrip)) << "zero is written as zero";
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(sameValue(inf, inf, ValuePrecision::sixDigits));
  // An infinite value is matched by infinity alone. Any large finite number, even 1e300, is a
  // wrong value, and so is NaN on the next line.
  EXPECT_FALSE(sameValue(1e300, inf, ValuePrecision::roundTrip));
  EXPECT_FALSE(sameValue(std::nan(""), 1, ValuePrecision::roundTrip));
  EXPECT_EQ(showValue(third, ValuePrecision::sixDigits), "0.666667");
  EXPECT_EQ(showValue(third, ValuePrecision::roundTrip), "0.6666666666666666");
  EXPECT_EQ(showValue(inf, ValuePrecision::sixDigits), "inf");
}

// --- Checking rules -----------------------------------------------------------

RuleFraction fraction(const Threshold& t) { return {t.numerator, t.denominator, t.text}; }

// The parsed result is dereferenced without a look at the error text, so the argument must be a
// confidence that parseConfidence accepts, such as "0.6" or "80%".
Threshold confidence(const std::string& text) {
  std::string error;
  return *parseConfidence(text, error);
}

Threshold lift(const std::string& text) {
  std::string error;
  return *parseLift(text, error);
}

// What a run asked for: the generator's options and the maximum size.
struct Asked {
  RuleOptions rules;
  // 0 means no limit. The size is kept beside the generator's options because generated() applies
  // it itself, by cutting the itemset levels before the generator sees them, while checkOptions()
  // hands it to the checker.
  int maxSize = 0;
};

// Carries one request over to the checker's own option type, field by field, so generator and
// checker judge by the same thresholds. An option added to RuleOptions has to be carried over here
// too, or the checker will judge without it. The sum is passed on as a pointer and must outlive
// the check; null means the data at hand is the whole data.
RuleCheckOptions checkOptions(const Asked& asked, const CountSum* sum = nullptr) {
  RuleCheckOptions options;
  options.minConfidence = fraction(asked.rules.minConfidence);
  if (asked.rules.minLift) options.minLift = fraction(*asked.rules.minLift);
  options.singleConsequent = asked.rules.singleConsequent;
  for (const MeasureMinimum& m : asked.rules.minimums) {
    options.minimums.push_back({ruleValueOf(m.measure), fraction(m.minimum)});
  }
  if (asked.rules.antecedentItems) options.antecedentItems = asked.rules.antecedentItems->items;
  if (asked.rules.consequentItems) options.consequentItems = asked.rules.consequentItems->items;
  options.maxSize = asked.maxSize;
  // The count and the measure to rank by belong together and are set only when a top request
  // exists; otherwise both keep the defaults of RuleCheckOptions.
  if (asked.rules.top) {
    options.top = asked.rules.top->count;
    options.by = ruleValueOf(asked.rules.top->by);
  }
  options.maxRules = asked.rules.maxRules;
  // The rules come from memory as full doubles, not from rounded text, so they are held to the
  // stricter precision. The text form's test overrides this afterwards.
  options.precision = ValuePrecision::roundTrip;
  options.sum = sum;
  // The fault tests compare report.shown as a whole list, so the limit is set far above the number
  // of problems they expect.
  options.shownLimit = 1000;
  return options;
}

// The rules the generator draws from the frequent itemsets (by brute force,
// up to the maximum size), as a reader would hand them over: every value
// exact, lines 1, 2, ...
std::vector<ReadRule> generated(const TransactionList& data, std::int64_t minSupport,
                                const Asked& asked) {
  FrequentItemsets all = bruteForce(data, minSupport);
  // Level 0 holds the single items, so keeping maxSize levels keeps the itemsets of up to maxSize
  // items. With a maximum of 2 on the hand data the pairs remain, {0 1 2} goes, and five rules are
  // left at confidence 0.6.
  if (asked.maxSize > 0 && all.levels.size() > static_cast<std::size_t>(asked.maxSize)) {
    all.levels.resize(static_cast<std::size_t>(asked.maxSize));
  }
  // The itemsets are moved into the source, so `all` must not be read after this line.
  const FrequentItemsetsSource source(std::move(all));
  std::vector<ReadRule> rules;
  const std::int64_t n = data.numTransactions();
  const RuleOutcome outcome = generateRules(source, n, asked.rules, [&](const Rule& rule) {
    ReadRule& r = rules.emplace_back();
    r.antecedent.assign(rule.antecedent.begin(), rule.antecedent.end());
    r.consequent.assign(rule.consequent.begin(), rule.consequent.end());
    r.support = rule.support;
    const RuleMeasures m = measuresOf(rule, n);
    // The order must be that of RuleValue, since the checker finds each value by that index. The
    // numbers come from the generator's own measuresOf, not from exactValue, so a PASS means that
    // two separate computations agree.
    r.values = {m.relativeSupport,   m.confidence,        m.lift,
                m.leverage,          m.conviction,        m.zhang,
                m.antecedentSupport, m.consequentSupport, m.representativity,
                m.jaccard,           m.certainty,         m.kulczynski};
    // One bit for each value, bit v for values[v]: all of them are marked as reported.
    r.present = (1u << kRuleValues) - 1;
    r.line = static_cast<std::int64_t>(rules.size());
  });
  EXPECT_EQ(outcome.status, RuleStatus::complete) << outcome.message;
  return rules;
}

// Problems quote these lines, so the numbers have to follow the final positions. Tests that
// insert, remove or shuffle rules call this afterwards, and ruleOf may then be given 0 as its
// line.
void renumber(std::vector<ReadRule>& rules) {
  for (std::size_t i = 0; i < rules.size(); ++i) rules[i].line = static_cast<std::int64_t>(i) + 1;
}

CheckReport checkRules(const TransactionList& data, std::int64_t minSupport,
                       const std::vector<ReadRule>& rules, const RuleCheckOptions& options,
                       const ItemLabels* labels = nullptr) {
  RuleCheck check(data, minSupport, labels, options);
  for (const ReadRule& r : rules) check.rule(r);
  // The rules go in one at a time and the report is taken last: that a rule is missing can be
  // known only after the whole list has been seen.
  return check.finish();
}

// A rule of the data with its exact values, whatever the thresholds.
ReadRule ruleOf(const TransactionList& data, std::vector<int> x, std::vector<int> y,
                std::int64_t line) {
  // Counts the transactions that contain all the items. std::ranges::includes needs both ranges
  // sorted, so x and y must be passed in ascending order.
  const auto count = [&](const std::vector<int>& items) {
    std::int64_t n = 0;
    for (int t = 0; t < data.numTransactions(); ++t) {
      const std::span<const int> row = data.transaction(t);
      n += std::ranges::includes(row, items) ? 1 : 0;
    }
    return n;
  };
  // Joining the two sides can break the order: {1, 2} and {0} give {1, 2, 0}. It is sorted before
  // it is counted, for the sake of std::ranges::includes.
  std::vector<int> z = x;
  z.insert(z.end(), y.begin(), y.end());
  std::ranges::sort(z);
  // The three supports must be counted before x and y are moved into the rule below. For {0} -> {1
  // 2} in the hand data they are 3, 6 and 3 of 10.
  const RuleCounts c{count(z), count(x), count(y), data.numTransactions()};
  ReadRule r;
  r.antecedent = std::move(x);
  r.consequent = std::move(y);
  r.support = c.both;
  for (std::size_t v = 0; v < kRuleValues; ++v) {
    // The values come from the checker's own arithmetic, so a planted rule carries correct numbers
    // and can be faulted only for its place in the result, such as a confidence below the minimum.
    r.values[v] = toDouble(exactValue(static_cast<RuleValue>(v), c));
  }
  r.present = (1u << kRuleValues) - 1;
  r.line = line;
  return r;
}

// 10 transactions over items 0-4. At support 3: supp(0) = 6, supp(1) = 5,
// supp(2) = 5, supp(3) = 3, supp(0 1) = 4, supp(0 2) = 3, supp(1 2) = 3,
// supp(0 1 2) = 3; item 4 occurs twice.
const TransactionList& handData() {
  static const TransactionList data = TransactionList::fromRows(
      {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1}, {0, 3}, {0}, {1, 3}, {2, 3}, {2, 4}, {4}}, 5);
  return data;
}

Asked handAsked(const std::string& minConfidence = "0.6") {
  Asked asked;
  asked.rules.minConfidence = confidence(minConfidence);
  return asked;
}

// The three pairs give 6 rules and {0 1 2} gives 6 more. At confidence 0.6, {0} -> {2} and {0} ->
// {1 2} drop out with 3/6 = 0.5, which leaves 10. Five of those, such as {2} -> {0} with 3/5, sit
// exactly on the minimum.
TEST(VerifyRules, TheGeneratorsRulesPassAndTheSummarySaysWhatWasChecked) {
  const std::vector<ReadRule> rules = generated(handData(), 3, handAsked());
  const CheckReport report = checkRules(handData(), 3, rules, checkOptions(handAsked()));
  EXPECT_EQ(formatCheckReport(report),
            "PASS: 10 rules from 8 frequent itemsets at minimum support 3 of 10 transactions, "
            "confidence 0.6; checked: every rule's supports recounted, its measures recomputed "
            "(to a relative 1e-12), the thresholds, duplicates, and that every rule meeting the "
            "thresholds is reported (10 rules of 8 frequent itemsets, 7 extensions counted to "
            "find them)\n");
}

// A rule exactly on the confidence boundary is kept and must be there; the
// least step above the boundary drops it.
TEST(VerifyRules, TheConfidenceBoundaryIsExact) {
  // conf({1} -> {0}) = 4/5 = 0.8 exactly; conf({0} -> {1}) = 4/6.
  for (const char* threshold : {"0.8", "80%"}) {
    const Asked asked = handAsked(threshold);
    std::vector<ReadRule> rules = generated(handData(), 3, asked);
    const auto onBoundary = std::ranges::find_if(rules, [](const ReadRule& r) {
      return r.antecedent == std::vector<int>{1} && r.consequent == std::vector<int>{0};
    });
    // This has to stop the test, as erasing the end iterator below would be undefined behaviour.
    ASSERT_NE(onBoundary, rules.end()) << threshold;
    EXPECT_TRUE(checkRules(handData(), 3, rules, checkOptions(asked)).pass);
    rules.erase(onBoundary);
    const CheckReport report = checkRules(handData(), 3, rules, checkOptions(asked));
    EXPECT_TRUE(names(report,
                      "missing: {1} -> {0} (support 4, confidence 0.8) meets the "
                      "thresholds but is not reported"))
        << shown(report);
  }
  const Asked above = handAsked("0.8000001");
  std::vector<ReadRule> rules = generated(handData(), 3, above);
  rules.push_back(ruleOf(handData(), {1}, {0}, static_cast<std::int64_t>(rules.size()) + 1));
  const CheckReport report = checkRules(handData(), 3, rules, checkOptions(above));
  EXPECT_EQ(report.shown,
            std::vector<std::string>{"line " + std::to_string(rules.size()) +
                                     ": {1} -> {0}: confidence 0.8 (4 of 5), below the minimum "
                                     "0.8000001"});
}

// One planted fault. The same request is used to generate the rules and to check them, so apart
// from what `plant` changes the list is correct, and `expected` holds the complete set of
// problems: a side effect reported in addition fails the test as well.
struct Fault {
  // It becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  // Changes the generator's rules (lines renumbered after).
  std::function<void(std::vector<ReadRule>&)> plant;
  std::vector<std::string> expected;  // every problem, whole
  Asked asked = handAsked();
};

// GoogleTest finds this by its name and argument type when it prints a parameter. Without it a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

// The position of rule X -> Y among `rules`.
std::size_t find(const std::vector<ReadRule>& rules, std::vector<int> x, std::vector<int> y) {
  // The sides are compared as vectors, so the items must be given in the order the generator
  // writes them. When nothing matches, the test is marked as failed but goes on with position 0,
  // which needs a list that is not empty.
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (rules[i].antecedent == x && rules[i].consequent == y) return i;
  }
  ADD_FAILURE() << "no such rule";
  return 0;
}

// Returns a fault that multiplies one value of {1 2} -> {0}. The measure and the factor are
// captured by copy, since the function runs long after this call has returned. A value of 0 would
// survive any factor, so it is replaced by 0.001.
std::function<void(std::vector<ReadRule>&)> scale(RuleValue which, double factor) {
  return [=](std::vector<ReadRule>& rules) {
    ReadRule& r = rules[find(rules, {1, 2}, {0})];
    r.values[which] = r.values[which] == 0 ? 0.001 : r.values[which] * factor;
  };
}

class VerifyRulesFault : public testing::TestWithParam<Fault> {};

TEST_P(VerifyRulesFault, FailsNamingTheRuleAndItsLine) {
  const Fault& f = GetParam();
  std::vector<ReadRule> rules = generated(handData(), 3, f.asked);
  f.plant(rules);
  // Has to come after the planting and before the check: the expected texts name the lines as they
  // stand once rules have been added or removed.
  renumber(rules);
  const CheckReport report = checkRules(handData(), 3, rules, checkOptions(f.asked));
  EXPECT_FALSE(report.pass);
  EXPECT_EQ(report.shown, f.expected) << shown(report);
}

// The generator's rules of the hand data at 0.6, in its order: {1} -> {0},
// {0} -> {1}, {2} -> {0}, {2} -> {1}, {1} -> {2}, {1 2} -> {0} (line 6),
// {0 2} -> {1}, {0 1} -> {2}, {2} -> {0 1}, {1} -> {0 2}.
INSTANTIATE_TEST_SUITE_P(
    Planted, VerifyRulesFault,
    testing::Values(
        Fault{"WrongRelativeSupport",
              scale(kRelativeSupport, 1.01),
              {"line 6: {1 2} -> {0}: relativeSupport 0.303 reported, 0.3 recounted"}},
        Fault{"WrongConfidence",
              scale(kConfidence, 0.999),
              {"line 6: {1 2} -> {0}: confidence 0.999 reported, 1 recounted"}},
        Fault{"WrongLift",
              scale(kLift, 1.0001),
              {"line 6: {1 2} -> {0}: lift 1.6668333333333334 reported, 1.6666666666666667 "
               "recounted"}},
        Fault{"WrongLeverage",
              scale(kLeverage, -1),
              {"line 6: {1 2} -> {0}: leverage -0.12 reported, 0.12 recounted"}},
        Fault{"WrongConviction",
              [](std::vector<ReadRule>& rules) {
                // The confidence of this rule is 1, so its conviction is infinite, and no positive
                // factor would change it. The fault therefore writes a large finite number in its
                // place.
                rules[find(rules, {1, 2}, {0})].values[kConviction] = 1e300;
              },
              {"line 6: {1 2} -> {0}: conviction 1e+300 reported, inf recounted"}},
        Fault{"WrongZhang",
              scale(kZhang, 0.5),
              {"line 6: {1 2} -> {0}: zhang 0.2857142857142857 reported, 0.5714285714285714 "
               "recounted"}},
        // mlxtend's six: supp(1 2) = 3, supp(0) = 6 of 10.
        Fault{"WrongAntecedentSupport",
              scale(kAntecedentSupport, 0.9),
              {"line 6: {1 2} -> {0}: antecedentSupport 0.27 reported, 0.3 recounted"}},
        Fault{"WrongConsequentSupport",
              scale(kConsequentSupport, 1.5),
              {"line 6: {1 2} -> {0}: consequentSupport 0.8999999999999999 reported, 0.6 "
               "recounted"}},
        Fault{"WrongRepresentativity",
              scale(kRepresentativity, 0.5),
              {"line 6: {1 2} -> {0}: representativity 0.5 reported, 1 recounted"}},
        Fault{"WrongJaccard",
              scale(kJaccard, 2),
              {"line 6: {1 2} -> {0}: jaccard 1 reported, 0.5 recounted"}},
        Fault{"WrongCertainty",
              scale(kCertainty, -1),
              {"line 6: {1 2} -> {0}: certainty -1 reported, 1 recounted"}},
        Fault{"WrongKulczynski",
              scale(kKulczynski, 1.0000001),
              {"line 6: {1 2} -> {0}: kulczynski 0.750000075 reported, 0.75 recounted"}},
        Fault{"WrongSupport",
              [](std::vector<ReadRule>& rules) {
                // Only the count is changed; the relative support stays at 0.3. The checker must
                // compare each with its own recount and report the count alone.
                rules[find(rules, {1, 2}, {0})].support = 4;
              },
              {"line 6: {1 2} -> {0}: support 4 reported, 3 recounted"}},
        Fault{"MissingRule",
              [](std::vector<ReadRule>& rules) {
                rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(find(rules, {1, 2}, {0})));
              },
              {"missing: {1 2} -> {0} (support 3, confidence 1) meets the thresholds but is not "
               "reported"}},
        Fault{"ExtraBelowTheConfidence",
              [](std::vector<ReadRule>& rules) {
                rules.push_back(ruleOf(handData(), {0}, {1, 2}, 0));
              },
              {"line 11: {0} -> {1 2}: confidence 0.5 (3 of 6), below the minimum 0.6"}},
        Fault{
            "ExtraBelowTheLift",
            [](std::vector<ReadRule>& rules) { rules.push_back(ruleOf(handData(), {0}, {1}, 0)); },
            {"line 6: {0} -> {1}: lift 1.3333333333333333, below the minimum 1.4"},
            [] {
              Asked asked = handAsked();
              asked.rules.minLift = lift("1.4");
              return asked;
            }()},
        Fault{
            "ExtraBelowAMinimum",
            [](std::vector<ReadRule>& rules) { rules.push_back(ruleOf(handData(), {0}, {1}, 0)); },
            {"line 3: {0} -> {1}: jaccard 0.5714285714285714, below the minimum 0.6"},
            [] {
              Asked asked = handAsked();
              std::string error;
              // Jaccard is supp(XY) / (supp(X) + supp(Y) - supp(XY)). {0 2} -> {1} and {1} -> {0
              // 2} have 3/5 = 0.6, exactly the minimum, and are kept; the planted rule has 4/7 and
              // comes third.
              asked.rules.minimums.push_back(*parseMeasureMinimum("jaccard=0.6", error));
              return asked;
            }()},
        Fault{
            "ExtraOutsideTheItems",
            [](std::vector<ReadRule>& rules) { rules.push_back(ruleOf(handData(), {0}, {1}, 0)); },
            {"line 8: {0} -> {1}: the antecedent holds items outside those asked for ({1 2})"},
            [] {
              Asked asked = handAsked();
              asked.rules.antecedentItems = ItemRestriction{{}, {1, 2}};
              return asked;
            }()},
        Fault{"MissingWithinTheItems",
              [](std::vector<ReadRule>& rules) {
                rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(find(rules, {1, 2}, {0})));
              },
              {"missing: {1 2} -> {0} (support 3, confidence 1) meets the thresholds but is not "
               "reported"},
              [] {
                Asked asked = handAsked();
                asked.rules.consequentItems = ItemRestriction{{}, {0}};
                return asked;
              }()},
        Fault{
            "ExtraFromAnInfrequentItemset",
            [](std::vector<ReadRule>& rules) { rules.push_back(ruleOf(handData(), {3}, {0}, 0)); },
            {"line 11: {3} -> {0}: support 1 recounted, below the minimum support 3"}},
        Fault{"DuplicateNext",
              [](std::vector<ReadRule>& rules) {
                const std::size_t at = find(rules, {1, 2}, {0});
                ReadRule again = rules[at];
                // The copy lists its antecedent as {2, 1}. It is still the same rule, so the
                // checker must recognise it whatever the order of the items, and it shows them
                // sorted.
                std::ranges::reverse(again.antecedent);
                rules.insert(rules.begin() + static_cast<std::ptrdiff_t>(at) + 1, again);
              },
              {"line 7: duplicate: {1 2} -> {0} is reported again (first on line 6)"}},
        Fault{"DuplicateLater",
              [](std::vector<ReadRule>& rules) { rules.push_back(rules[0]); },
              {"line 11: duplicate: {1} -> {0} is reported again (the rules of its itemset "
               "came before, from line 1)"}},
        Fault{"ItemOnBothSides",
              [](std::vector<ReadRule>& rules) {
                // The correct rule is overwritten, not accompanied, so two problems are due: the
                // malformed rule itself and the absence of the one it replaced.
                rules[find(rules, {1, 2}, {0})].consequent = {0, 2};
              },
              {"line 6: {1 2} -> {0 2}: {2} on both sides",
               "missing: {1 2} -> {0} (support 3, confidence 1) meets the thresholds but is not "
               "reported"}},
        Fault{"ItemTwice",
              [](std::vector<ReadRule>& rules) {
                rules.push_back(rules[0]);
                rules.back().antecedent = {1, 1};
              },
              {"line 11: {1 1} -> {0}: item {1} twice in the antecedent"}},
        Fault{"SeveralItemsOnTheRight",
              [](std::vector<ReadRule>& rules) {
                rules.push_back(ruleOf(handData(), {1}, {0, 2}, 0));
              },
              {"line 9: {1} -> {0 2}: 2 items on the right; only single consequents were "
               "asked for"},
              [] {
                Asked asked = handAsked();
                asked.rules.singleConsequent = true;
                return asked;
              }()},
        Fault{"AboveTheMaximumSize",
              [](std::vector<ReadRule>& rules) {
                rules.push_back(ruleOf(handData(), {1, 2}, {0}, 0));
              },
              {"line 6: {1 2} -> {0}: drawn from {0 1 2} of 3 items, above the maximum size 2"},
              [] {
                Asked asked = handAsked();
                asked.maxSize = 2;
                return asked;
              }()}),
    [](const testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

TEST(VerifyRules, AProblemOfTheReaderIsNamedWithItsLine) {
  RuleCheck check(handData(), 3, nullptr, checkOptions(handAsked()));
  for (const ReadRule& r : generated(handData(), 3, handAsked())) check.rule(r);
  // The ten rules before it are correct, so the outside problem alone must make the report, with
  // the line given here set in front of its text.
  check.problem(12, "unknown item: \"9\" is not an item of the transactions");
  const CheckReport report = check.finish();
  EXPECT_EQ(report.shown, std::vector<std::string>{"line 12: unknown item: \"9\" is not an item "
                                                   "of the transactions"});
}

// The text form's 6 significant digits: what the writer rounds passes, a
// difference in the sixth digit fails.
TEST(VerifyRules, TheTextFormIsComparedToSixSignificantDigits) {
  std::vector<ReadRule> rules = generated(handData(), 3, handAsked());
  for (ReadRule& r : rules) {
    for (double& v : r.values) {
      if (std::isfinite(v)) v = std::stod(showValue(v, ValuePrecision::sixDigits));
    }
    // Bits 1 to 5 stand for confidence, lift, leverage, conviction and zhang. The relative
    // support, bit 0, and the values from bit 6 on count as not reported.
    r.present = 0b111110;  // what the text form writes by default
  }
  RuleCheckOptions options = checkOptions(handAsked());
  options.precision = ValuePrecision::sixDigits;
  EXPECT_TRUE(checkRules(handData(), 3, rules, options).pass);
  // conf({0} -> {1}) = 4/6, written 0.666667.
  rules[find(rules, {0}, {1})].values[kConfidence] = 0.666668;
  const CheckReport report = checkRules(handData(), 3, rules, options);
  EXPECT_EQ(report.shown,
            std::vector<std::string>{"line 2: {0} -> {1}: confidence 0.666668 reported, 0.666667 "
                                     "recounted"});
}

// --- --top and --max-rules ------------------------------------------------------

Asked topAsked(std::uint64_t count, Measure by) {
  // At 0.5 all twelve rules of the hand data qualify, {0} -> {2} and {0} -> {1 2} exactly on the
  // boundary, so the top request alone decides which of them are reported.
  Asked asked = handAsked("0.5");
  asked.rules.top = TopRequest{count, by};
  return asked;
}

TEST(VerifyRulesTop, TheBestRulesPassByEveryMeasure) {
  for (const Measure by : kAllMeasures) {
    // 100 is more than the twelve rules that qualify: a list shorter than the count must pass when
    // it holds all of them. The smaller counts can cut through rules of equal value, such as the
    // two of lift 10/6 competing for third place.
    for (const std::uint64_t count : {1, 3, 5, 100}) {
      const Asked asked = topAsked(count, by);
      const std::vector<ReadRule> rules = generated(handData(), 3, asked);
      const CheckReport report = checkRules(handData(), 3, rules, checkOptions(asked));
      EXPECT_TRUE(report.pass) << measureName(by) << " " << count << "\n" << shown(report);
    }
  }
}

TEST(VerifyRulesTop, AWorseRuleInsteadOfABetterOneFails) {
  const Asked asked = topAsked(3, Measure::lift);
  std::vector<ReadRule> rules = generated(handData(), 3, asked);
  ASSERT_EQ(rules.size(), 3u);
  // The best by lift are the rules of {0 1 2} whose lift is 10/6 or 2; {0} -> {1} has 4/3.
  rules.back() = ruleOf(handData(), {0}, {1}, 3);
  CheckReport report = checkRules(handData(), 3, rules, checkOptions(asked));
  ASSERT_EQ(report.shown.size(), 1u) << shown(report);
  EXPECT_EQ(report.shown[0].rfind("not the best: ", 0), 0u) << report.shown[0];
  EXPECT_NE(report.shown[0].find("but {0} -> {1} (line 3, lift 1.3333333333333333) is"),
            std::string::npos)
      << report.shown[0];
  // Too many, and too few.
  rules = generated(handData(), 3, asked);
  rules.push_back(ruleOf(handData(), {0}, {1}, 4));
  report = checkRules(handData(), 3, rules, checkOptions(asked));
  EXPECT_TRUE(names(report, "4 rules reported, more than the 3 best asked for")) << shown(report);
  // Drops the surplus rule and one of the best three. The list is then too short although further
  // rules qualify, which is a problem of its own.
  rules.resize(2);
  report = checkRules(handData(), 3, rules, checkOptions(asked));
  EXPECT_EQ(report.shown, std::vector<std::string>{"only 2 of the 3 best rules by lift are "
                                                   "reported (12 rules meet the thresholds)"});
}

TEST(VerifyRulesTop, MoreRulesThanTheMaximumFail) {
  Asked asked = handAsked();
  asked.rules.maxRules = 10;
  const std::vector<ReadRule> rules = generated(handData(), 3, asked);
  EXPECT_TRUE(checkRules(handData(), 3, rules, checkOptions(asked)).pass);
  // The list is not generated again: the ten rules drawn under the old maximum are judged by the
  // new one. Ten of ten passed above, so the maximum itself is still allowed.
  asked.rules.maxRules = 9;
  const CheckReport report = checkRules(handData(), 3, rules, checkOptions(asked));
  EXPECT_EQ(report.shown,
            std::vector<std::string>{"10 rules reported, more than the maximum of 9"});
}

// --- Random data ----------------------------------------------------------------

struct RandomCase {
  unsigned seed;
  double density;
  std::int64_t minSupport;
};

std::vector<RandomCase> randomCases() {
  return {{900, 0.3, 2}, {901, 0.5, 4}, {902, 0.7, 6}, {903, 0.85, 9}, {904, 0.6, 3}};
}

// Each case loosens the confidence enough for its other option to matter. "0" lets every rule of a
// frequent itemset through, a certainty of -0.2 is a minimum below zero, and item 2 stands in both
// item lists, so it may appear on either side.
std::vector<Asked> askedCases() {
  std::vector<Asked> cases;
  for (const char* c : {"0", "0.5", "0.9"}) cases.push_back(handAsked(c));
  Asked withLift = handAsked("0.3");
  withLift.rules.minLift = lift("1.1");
  cases.push_back(withLift);
  Asked single = handAsked("0.4");
  single.rules.singleConsequent = true;
  cases.push_back(single);
  Asked small = handAsked("0.2");
  small.maxSize = 3;
  cases.push_back(small);
  std::string error;
  Asked minimums = handAsked("0.1");
  minimums.rules.minimums.push_back(*parseMeasureMinimum("kulczynski=0.55", error));
  minimums.rules.minimums.push_back(*parseMeasureMinimum("certainty=-0.2", error));
  cases.push_back(minimums);
  Asked items = handAsked("0.2");
  items.rules.antecedentItems = ItemRestriction{{}, {0, 2, 3, 5}};
  items.rules.consequentItems = ItemRestriction{{}, {1, 2, 4, 6}};
  cases.push_back(items);
  return cases;
}

// In the generator's order and shuffled (rules of one itemset no longer
// together), the rules PASS; each one dropped is named missing.
TEST(VerifyRulesRandom, RulesInAnyOrderPassAndEachDroppedOneIsNamed) {
  for (const RandomCase& c : randomCases()) {
    const TransactionList data = randomData(c.seed, 30, 7, c.density);
    for (const Asked& asked : askedCases()) {
      SCOPED_TRACE("seed " + std::to_string(c.seed) + ", confidence " +
                   asked.rules.minConfidence.text);
      std::vector<ReadRule> rules = generated(data, c.minSupport, asked);
      const RuleCheckOptions options = checkOptions(asked);
      CheckReport report = checkRules(data, c.minSupport, rules, options);
      ASSERT_TRUE(report.pass) << shown(report);
      std::mt19937 random(c.seed);
      std::ranges::shuffle(rules, random);
      renumber(rules);
      report = checkRules(data, c.minSupport, rules, options);
      ASSERT_TRUE(report.pass) << shown(report);
      // The step grows with the list, so at most 15 rules are dropped in turn: 100 rules give a
      // step of 7 and 15 trials, fewer than 15 rules are each tried.
      for (std::size_t i = 0; i < rules.size(); i += 1 + rules.size() / 15) {
        std::vector<ReadRule> fewer = rules;
        fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
        report = checkRules(data, c.minSupport, fewer, options);
        ASSERT_EQ(report.problems, 1) << shown(report);
        ASSERT_TRUE(names(report, "missing: " + showItemset(rules[i].antecedent) + " -> " +
                                      showItemset(rules[i].consequent)))
            << shown(report);
      }
    }
  }
}

// Two processes, each on its share of the transactions, adding every count
// through a barrier: the same verdict, in step, with a rule whose itemset is
// not frequent (counted straight, not looked up) among them.
TEST(VerifyRulesCountSum, SharesCheckedTogetherGiveTheWholeDatasVerdict) {
  for (const RandomCase& c : randomCases()) {
    const TransactionList whole = randomData(c.seed, 30, 7, c.density);
    Rows rows[2];
    for (int t = 0; t < whole.numTransactions(); ++t) {
      const std::span<const int> row = whole.transaction(t);
      // Every third transaction goes to the first share, so the shares differ in size, and a count
      // taken from one of them alone differs from the whole data's.
      rows[t % 3 == 0 ? 0 : 1].emplace_back(row.begin(), row.end());
    }
    // Both shares get the item count of the whole data, so their item numbers span the same range
    // even when an item never occurs in one of them.
    const TransactionList shares[2] = {TransactionList::fromRows(rows[0], whole.numItems),
                                       TransactionList::fromRows(rows[1], whole.numItems)};
    const Asked asked = handAsked("0.5");
    std::vector<ReadRule> rules = generated(whole, c.minSupport, asked);
    // The correct list has to be tried first, because the fault is added to the same vector and
    // stays there.
    for (const bool fault : {false, true}) {
      if (fault) {
        rules.push_back(ruleOf(whole, {0, 1, 2, 3, 4}, {5, 6}, 0));
        renumber(rules);
      }
      PairedSum sum;
      CheckReport reports[2];
      // The two checks must run at the same time: each adds its counts through the barrier and
      // waits there for the other, so running them one after the other would block.
      std::thread second([&] {
        // The check receives a pointer to this object, so it has to live until checkRules has
        // returned. Both sides pass the minimum support of the whole data, as it applies to the
        // added counts.
        const CountSum party = sum.party(1);
        reports[1] = checkRules(shares[1], c.minSupport, rules, checkOptions(asked, &party));
        sum.finish(1);
      });
      const CountSum party = sum.party(0);
      reports[0] = checkRules(shares[0], c.minSupport, rules, checkOptions(asked, &party));
      sum.finish(0);
      // reports[1] is written by the second thread and may be read only after this join.
      second.join();
      EXPECT_FALSE(sum.outOfStep());
      EXPECT_EQ(formatCheckReport(reports[0]), formatCheckReport(reports[1]));
      EXPECT_EQ(reports[0].pass, !fault) << shown(reports[0]);
      EXPECT_NE(checkRules(shares[0], c.minSupport, rules, checkOptions(asked)).pass, true)
          << "one share alone is not the data";
    }
  }
}

}  // namespace
