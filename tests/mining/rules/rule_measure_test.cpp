// The measures of one rule: each formula on hand-worked counts, the special
// values where a formula divides by zero, and exact ranking where doubles
// cannot tell two values apart.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "mining/rules/rule.h"

using namespace apriori::mining;

namespace {

const std::vector<int> kX{1, 3}, kY{5};

Rule rule(std::int64_t both, std::int64_t x, std::int64_t y) { return {kX, kY, both, x, y}; }

// N = 10, supp(XY) = 2, supp(X) = 4, supp(Y) = 4:
//   P(XY) 0.2, P(X) 0.4, P(Y) 0.4, confidence 0.5, lift 1.25,
//   leverage 0.2 - 0.16 = 0.04, conviction 0.6 / 0.5 = 1.2,
//   zhang 0.04 / max(0.2 x 0.6, 0.4 x 0.2) = 0.04 / 0.12 = 1/3.
TEST(RuleMeasures, HandWorked) {
  const RuleMeasures m = measuresOf(rule(2, 4, 4), 10);
  EXPECT_DOUBLE_EQ(m.relativeSupport, 0.2);
  EXPECT_DOUBLE_EQ(m.confidence, 0.5);
  EXPECT_DOUBLE_EQ(m.lift, 1.25);
  EXPECT_DOUBLE_EQ(m.leverage, 0.04);
  EXPECT_DOUBLE_EQ(m.conviction, 1.2);
  EXPECT_FALSE(m.convictionInfinite);
  EXPECT_DOUBLE_EQ(m.zhang, 1.0 / 3);
}

// A negative association: P(XY) 0.1, P(X) 0.5, P(Y) 0.6: leverage -0.2,
// zhang -0.2 / max(0.1 x 0.5, 0.5 x 0.5) = -0.8, conviction 0.4 / 0.8 = 0.5.
TEST(RuleMeasures, NegativeAssociation) {
  const RuleMeasures m = measuresOf(rule(1, 5, 6), 10);
  EXPECT_DOUBLE_EQ(m.leverage, -0.2);
  EXPECT_DOUBLE_EQ(m.zhang, -0.8);
  EXPECT_DOUBLE_EQ(m.conviction, 0.5);
  EXPECT_DOUBLE_EQ(m.lift, 1.0 / 3);
}

// X never without Y, Y not everywhere: conviction infinite, marked as such.
TEST(RuleMeasures, ConvictionInfiniteAtConfidenceOne) {
  const RuleMeasures m = measuresOf(rule(3, 3, 6), 10);
  EXPECT_DOUBLE_EQ(m.confidence, 1.0);
  EXPECT_TRUE(m.convictionInfinite);
  EXPECT_TRUE(std::isinf(m.conviction) && m.conviction > 0);
  EXPECT_TRUE(std::isinf(measureValue(Measure::conviction, rule(3, 3, 6), 10)));
  // zhang: (0.3 - 0.18) / max(0.3 x 0.7, 0.3 x 0.3) = 0.12 / 0.21.
  EXPECT_DOUBLE_EQ(m.zhang, 0.12 / 0.21);
}

// Y in every transaction: X says nothing about it. Every measure shows
// independence; conviction is 0/0 and taken as 1, not infinity.
TEST(RuleMeasures, ConsequentEverywhereIsIndependence) {
  const RuleMeasures m = measuresOf(rule(4, 4, 10), 10);
  EXPECT_DOUBLE_EQ(m.confidence, 1.0);
  EXPECT_DOUBLE_EQ(m.lift, 1.0);
  EXPECT_DOUBLE_EQ(m.leverage, 0.0);
  EXPECT_FALSE(m.convictionInfinite);
  EXPECT_DOUBLE_EQ(m.conviction, 1.0);
  EXPECT_DOUBLE_EQ(m.zhang, 0.0);
}

// X in every transaction: zhang's denominator is 0 (and so is its
// numerator, as P(XY) = P(Y)); defined as 0.
TEST(RuleMeasures, AntecedentEverywhereGivesZhangZero) {
  const RuleMeasures m = measuresOf(rule(6, 10, 6), 10);
  EXPECT_DOUBLE_EQ(m.zhang, 0.0);
  EXPECT_DOUBLE_EQ(m.lift, 1.0);
  EXPECT_DOUBLE_EQ(m.leverage, 0.0);
  EXPECT_DOUBLE_EQ(m.confidence, 0.6);
  EXPECT_DOUBLE_EQ(m.conviction, 1.0);
  // Everything everywhere.
  const RuleMeasures all = measuresOf(rule(10, 10, 10), 10);
  EXPECT_DOUBLE_EQ(all.zhang, 0.0);
  EXPECT_DOUBLE_EQ(all.conviction, 1.0);
  EXPECT_FALSE(all.convictionInfinite);
  EXPECT_DOUBLE_EQ(all.lift, 1.0);
}

// mlxtend 0.25's association_rules on the same rules (its output, copied):
// N = 10, supp(XY) = 2, supp(X) = 4, supp(Y) = 4 gives antecedent support
// 0.4, consequent support 0.4, representativity 1, jaccard 1/3, certainty
// 1/6, kulczynski 0.5; a negative association (1, 5, 6) certainty -1;
// Y everywhere certainty 0 (mlxtend's 0/0); X never without Y certainty 1.
TEST(RuleMeasures, MlxtendsLaterSixAsItComputesThem) {
  const RuleMeasures m = measuresOf(rule(2, 4, 4), 10);
  EXPECT_DOUBLE_EQ(m.antecedentSupport, 0.4);
  EXPECT_DOUBLE_EQ(m.consequentSupport, 0.4);
  EXPECT_DOUBLE_EQ(m.representativity, 1.0);
  EXPECT_DOUBLE_EQ(m.jaccard, 1.0 / 3);
  EXPECT_DOUBLE_EQ(m.certainty, 1.0 / 6);
  EXPECT_DOUBLE_EQ(m.kulczynski, 0.5);
  EXPECT_DOUBLE_EQ(measuresOf(rule(1, 5, 6), 10).certainty, -1.0);
  EXPECT_DOUBLE_EQ(measuresOf(rule(1, 5, 6), 10).kulczynski, (0.2 + 1.0 / 6) / 2);
  EXPECT_DOUBLE_EQ(measuresOf(rule(1, 5, 6), 10).jaccard, 0.1);
  EXPECT_DOUBLE_EQ(measuresOf(rule(4, 4, 10), 10).certainty, 0.0);
  EXPECT_DOUBLE_EQ(measuresOf(rule(3, 3, 6), 10).certainty, 1.0);
  EXPECT_DOUBLE_EQ(measuresOf(rule(10, 10, 10), 10).jaccard, 1.0);
  // Exactly on a minimum is enough; a hair above is not.
  EXPECT_TRUE(meetsMinimum(Measure::jaccard, {2, 4, 4}, 10, 1, 3));
  EXPECT_FALSE(meetsMinimum(Measure::jaccard, {2, 4, 4}, 10, 333333334, 1000000000));
  EXPECT_TRUE(meetsMinimum(Measure::certainty, {1, 5, 6}, 10, -1, 1));
  EXPECT_FALSE(meetsMinimum(Measure::certainty, {1, 5, 6}, 10, -99, 100));
  EXPECT_TRUE(meetsMinimum(Measure::conviction, {3, 3, 6}, 10, 1000000, 1)) << "infinite";
}

// Values no double can separate still rank apart, and equal fractions
// written differently tie.
TEST(CompareMeasure, ExactWhereDoublesAreNot) {
  const std::int64_t n = INT_MAX;
  const RuleSupports a{INT_MAX - 2, INT_MAX - 1, INT_MAX - 1};  // conf 1 - 1/(2^31 - 2)
  const RuleSupports b{INT_MAX - 3, INT_MAX - 2, INT_MAX - 2};  // conf 1 - 1/(2^31 - 3)
  const Rule ra{kX, kY, a.both, a.antecedent, a.consequent};
  const Rule rb{kX, kY, b.both, b.antecedent, b.consequent};
  EXPECT_GT(compareMeasure(Measure::confidence, a, b, n), 0);
  EXPECT_LT(compareMeasure(Measure::confidence, b, a, n), 0);
  ASSERT_EQ(measureValue(Measure::confidence, ra, n), measureValue(Measure::confidence, rb, n))
      << "the doubles should not tell them apart";
  // Lift: products near 2^62 on both sides.
  EXPECT_LT(compareMeasure(Measure::lift, a, b, n), 0);
  EXPECT_EQ(compareMeasure(Measure::confidence, {2, 4, 5}, {3, 6, 5}, 10), 0);
  EXPECT_EQ(compareMeasure(Measure::lift, {2, 4, 5}, {3, 6, 5}, 10), 0);
  EXPECT_EQ(compareMeasure(Measure::support, {3, 4, 5}, {3, 9, 9}, 10), 0);
}

TEST(CompareMeasure, InfinityAboveEveryValueAndTiesWithItself) {
  const RuleSupports infinite{3, 3, 6}, large{999, 1000, 1000}, everywhere{4, 4, 10};
  EXPECT_GT(compareMeasure(Measure::conviction, infinite, large, 10000), 0);
  EXPECT_LT(compareMeasure(Measure::conviction, large, infinite, 10000), 0);
  EXPECT_EQ(compareMeasure(Measure::conviction, infinite, {5, 5, 7}, 10), 0);
  // Conviction 1 for Y everywhere sits with the other 1s.
  EXPECT_EQ(compareMeasure(Measure::conviction, everywhere, {2, 4, 5}, 10), 0);
}

TEST(MeasureNames, RoundTripAndRefuseOthers) {
  for (Measure m : kAllMeasures) {
    std::string error;
    EXPECT_EQ(parseMeasure(measureName(m), error), m) << error;
  }
  std::string error;
  EXPECT_FALSE(parseMeasure("Lift", error).has_value());
  EXPECT_EQ(error,
            "--by \"Lift\": expected one of support, confidence, lift, leverage, conviction, "
            "zhang, antecedent-support, consequent-support, representativity, jaccard, "
            "certainty, kulczynski");
  EXPECT_FALSE(parseMeasure("", error, "--sort").has_value());
  EXPECT_EQ(error.rfind("--sort \"\": ", 0), 0u) << error;
}

}  // namespace
