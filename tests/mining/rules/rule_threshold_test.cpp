// Rule thresholds: the fraction each text names, the refusals with their
// message, and rules exactly on each boundary kept while the smallest step
// above drops them.
#include "mining/rules/rule_threshold.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>

using namespace apriori::mining;

namespace {

// One row per text the parsers must take. The fraction is compared field by field, so it is the
// unreduced one: "0.8" must give 8/10, and 4/5 would fail though equal in value.
struct Accepted {
  const char* name;
  bool lift;  // parseLift, else parseConfidence
  const char* text;
  // Needs 64 bits: the largest exact lift in the table, 2147483647.5, has numerator 21474836475.
  std::int64_t numerator;
  std::int64_t denominator;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; failures then show the case name instead of raw bytes.
void PrintTo(const Accepted& c, std::ostream* os) { *os << c.name; }

class ThresholdAccepted : public testing::TestWithParam<Accepted> {};

TEST_P(ThresholdAccepted, IsTheFractionOfItsDigits) {
  const Accepted& c = GetParam();
  std::string error;
  const std::optional<Threshold> t =
      c.lift ? parseLift(c.text, error) : parseConfidence(c.text, error);
  // Has to be an ASSERT: the lines below dereference the optional.
  ASSERT_TRUE(t.has_value()) << error;
  EXPECT_EQ(t->numerator, c.numerator);
  EXPECT_EQ(t->denominator, c.denominator);
  // The text is kept as typed, percent sign and zeros included, although the fraction is
  // normalised: "1.000" is 1/1 but still reads "1.000".
  EXPECT_EQ(t->text, c.text);
}

// The denominator is a power of ten set by the decimals, with two more places for a percent sign:
// "33.5%" has 1 + 2 places, so 335/1000, and "12.3456789%" has 7 + 2, so 10^9. Zeros ending the
// decimals are dropped ("1.000" is 1/1), but those of a whole percentage stay ("100%" is 100/100).
INSTANTIATE_TEST_SUITE_P(
    Forms, ThresholdAccepted,
    testing::Values(
        Accepted{"Fraction", false, "0.8", 8, 10}, Accepted{"Percent", false, "80%", 80, 100},
        Accepted{"PercentDecimal", false, "33.5%", 335, 1000},
        Accepted{"SixThrees", false, "0.333333", 333333, 1000000},
        Accepted{"NoIntegral", false, ".75", 75, 100}, Accepted{"NoFraction", false, "1.", 1, 1},
        Accepted{"One", false, "1", 1, 1}, Accepted{"OneTrailingZeros", false, "1.000", 1, 1},
        Accepted{"Zero", false, "0", 0, 1}, Accepted{"ZeroPercent", false, "0%", 0, 100},
        Accepted{"HundredPercent", false, "100%", 100, 100},
        Accepted{"LeadingZeros", false, "000.5", 5, 10},
        Accepted{"NineDecimals", false, "0.123456789", 123456789, 1000000000},
        Accepted{"SevenDecimalsPercent", false, "12.3456789%", 123456789, 1000000000},
        Accepted{"Lift", true, "1.9", 19, 10}, Accepted{"LiftWhole", true, "2", 2, 1},
        Accepted{"LiftZero", true, "0", 0, 1}, Accepted{"LiftBelowOne", true, ".5", 5, 10},
        Accepted{"LiftLargestExact", true, "2147483647.5", 21474836475, 10},
        // From 2^31 up no lift can reach it: taken as 2^31, same outcomes.
        Accepted{"LiftCeiling", true, "2147483648", 2147483648, 1},
        Accepted{"LiftFarAbove", true, "123456789012345678901234567890.25", 2147483648LL * 100,
                 100}),
    [](const testing::TestParamInfo<Accepted>& info) { return std::string(info.param.name); });

// One row per text the parsers must turn down; the message is only a part of the expected error,
// so the cases don't fix its full wording.
struct Refused {
  const char* name;
  bool lift;
  const char* text;
  const char* message;
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class ThresholdRefused : public testing::TestWithParam<Refused> {};

TEST_P(ThresholdRefused, NamesTheOptionTheTextAndTheReason) {
  const Refused& c = GetParam();
  std::string error;
  const std::optional<Threshold> t =
      c.lift ? parseLift(c.text, error) : parseConfidence(c.text, error);
  // The streamed part is evaluated only when the check fails, that is when the optional holds a
  // value, so the dereference is valid there.
  EXPECT_FALSE(t.has_value()) << t->numerator << "/" << t->denominator;
  const std::string option = c.lift ? "--min-lift" : "--confidence";
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test: the error must open with the option and the quoted text.
  EXPECT_EQ(error.rfind(option + " \"" + c.text + "\": ", 0), 0u) << error;
  EXPECT_NE(error.find(c.message), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
}

// Percentages stop at 7 decimals because the sign adds two places, which reaches the same limit of
// 9 as a plain fraction. The 30-digit text must be refused for being above 1, so its size may not
// wrap into an accepted value.
INSTANTIATE_TEST_SUITE_P(
    Forms, ThresholdRefused,
    testing::Values(
        Refused{"Empty", false, "", "expected a fraction from 0 to 1"},
        Refused{"Word", false, "high", "expected a fraction from 0 to 1"},
        Refused{"Exponent", false, "8e-1", "expected a fraction"},
        Refused{"Blank", false, " 0.8", "expected a fraction"},
        Refused{"Comma", false, "0,8", "expected a fraction"},
        Refused{"Plus", false, "+0.8", "expected a fraction"},
        Refused{"TwoPoints", false, "0.8.1", "expected a fraction"},
        Refused{"LonePoint", false, ".", "expected a fraction"},
        Refused{"PercentTwice", false, "80%%", "expected a fraction"},
        Refused{"Negative", false, "-0.1", "cannot be negative"},
        Refused{"NegativeNoIntegral", false, "-.1", "cannot be negative"},
        Refused{"AboveOne", false, "1.5", "at most 1 (100%)"},
        Refused{"JustAboveOne", false, "1.000000001", "at most 1"},
        Refused{"AbovePercent", false, "100.5%", "at most 1"},
        Refused{"FarAbove", false, "123456789012345678901234567890", "at most 1"},
        Refused{"TooManyDecimals", false, "0.3333333333", "at most 9 decimal places"},
        Refused{"TooManyPercentDecimals", false, "33.33333333%", "at most 7 decimal places"},
        Refused{"LiftWord", true, "big", "expected a number of 0 or more"},
        Refused{"LiftNegative", true, "-1", "cannot be negative"},
        Refused{"LiftPercent", true, "150%", "not a percentage"},
        Refused{"LiftTooManyDecimals", true, "1.0000000001", "at most 9 decimal places"}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// Uses EXPECT and a default Threshold because ASSERT can't be used in a function that returns a
// value; a text that fails to parse marks the test failed, and the test goes on.
Threshold confidence(const char* text) {
  std::string error;
  const std::optional<Threshold> t = parseConfidence(text, error);
  EXPECT_TRUE(t.has_value()) << error;
  return t.value_or(Threshold{});
}

Threshold lift(const char* text) {
  std::string error;
  const std::optional<Threshold> t = parseLift(text, error);
  EXPECT_TRUE(t.has_value()) << error;
  return t.value_or(Threshold{});
}

// supp(XY) = 4 of supp(X) = 5 is exactly 0.8: kept; the least step above drops it.
TEST(ConfidenceBoundary, ExactlyOnItIsKept) {
  EXPECT_TRUE(meetsConfidence(confidence("0.8"), 4, 5));
  EXPECT_TRUE(meetsConfidence(confidence("80%"), 4, 5));
  EXPECT_TRUE(meetsConfidence(confidence("0.80000"), 4, 5));
  // Cross-multiplied, 4 x 10000000 = 40000000 falls short of 8000001 x 5 = 40000005.
  EXPECT_FALSE(meetsConfidence(confidence("0.8000001"), 4, 5));
  // The same fraction as the line above, reached through the percent form: 5 decimals and the sign
  // give 8000001/10000000.
  EXPECT_FALSE(meetsConfidence(confidence("80.00001%"), 4, 5));
  EXPECT_TRUE(meetsConfidence(confidence("0.7999999"), 4, 5));
  // 1/3 is above 0.333333 and below 0.3333334.
  EXPECT_TRUE(meetsConfidence(confidence("0.333333"), 1, 3));
  // 1 x 10000000 is below 3333334 x 3 = 10000002.
  EXPECT_FALSE(meetsConfidence(confidence("0.3333334"), 1, 3));
  // The ends of the range.
  EXPECT_TRUE(meetsConfidence(confidence("1"), 7, 7));
  EXPECT_FALSE(meetsConfidence(confidence("1"), 6, 7));
  // The smallest confidence these supports allow still meets a minimum of 0.
  EXPECT_TRUE(meetsConfidence(confidence("0"), 1, INT_MAX));
  // The largest supports: (2^31 - 2) / (2^31 - 1) is 0.99999999953...
  EXPECT_TRUE(meetsConfidence(confidence("0.999999999"), INT_MAX - 1, INT_MAX));
  // One transaction short of certainty: the ratio would round to 1 in single precision and be kept
  // wrongly.
  EXPECT_FALSE(meetsConfidence(confidence("1"), INT_MAX - 1, INT_MAX));
  EXPECT_TRUE(meetsConfidence(confidence("0.999999999"), 999999999, 1000000000));
  // Misses by one unit: 999999998 x 10^9 = 999999998000000000, against 999999999 x 999999999 =
  // 999999998000000001.
  EXPECT_FALSE(meetsConfidence(confidence("0.999999999"), 999999998, 999999999));
}

// lift = supp(XY) N / (supp(X) supp(Y)) = 1 x 19 / (2 x 5) = 1.9 exactly,
// which is not a double: 1.9 in floating point would decide either way.
TEST(LiftBoundary, ExactlyOnItIsKept) {
  // The arguments are supp(XY), supp(X), supp(Y) and N. Both products are 190: 1 x 19 x 10 and 19
  // x 2 x 5.
  EXPECT_TRUE(meetsLift(lift("1.9"), 1, 2, 5, 19));
  EXPECT_TRUE(meetsLift(lift("1.90"), 1, 2, 5, 19));
  // 19 x 10^9 = 19000000000 is below 1900000001 x 10 = 19000000010.
  EXPECT_FALSE(meetsLift(lift("1.900000001"), 1, 2, 5, 19));
  EXPECT_TRUE(meetsLift(lift("1.899999999"), 1, 2, 5, 19));
  EXPECT_TRUE(meetsLift(lift("0"), 1, 19, 19, 19));
  // The largest lift there can be is N: products far beyond 64 bits.
  EXPECT_TRUE(meetsLift(lift("2147483647"), 1, 1, 1, INT_MAX));
  // One unit too high in the ninth decimal: the numerator 2147483647000000001 is compared with
  // 2147483647 x 10^9.
  EXPECT_FALSE(meetsLift(lift("2147483647.000000001"), 1, 1, 1, INT_MAX));
  EXPECT_FALSE(meetsLift(lift("2147483648"), 1, 1, 1, INT_MAX));
  // Twenty digits don't fit in 64 bits; the parser lowers the value to 2^31, still above the
  // largest lift, so the answer is unchanged.
  EXPECT_FALSE(meetsLift(lift("99999999999999999999"), 1, 1, 1, INT_MAX));
  // Lift 1 exactly with the largest supports: independence is kept at 1.
  EXPECT_TRUE(meetsLift(lift("1"), INT_MAX, INT_MAX, INT_MAX, INT_MAX));
  // Each side is near 4.6 x 10^27, so the products need more than 64 bits to tell this step from
  // equality.
  EXPECT_FALSE(meetsLift(lift("1.000000001"), INT_MAX, INT_MAX, INT_MAX, INT_MAX));
}

}  // namespace

namespace {

// --min NAME=VALUE: the measure and the exact fraction of the value, or a
// refusal that names the option, the text and the reason.
struct MinimumCase {
  const char* name;
  std::string text;
  std::string expected;  // "measure p/q", or a part of the refusal
  // Decides how the expected text is read: compared whole when true, searched for within the error
  // when false.
  bool accepted;
};

void PrintTo(const MinimumCase& c, std::ostream* os) { *os << c.name; }

class MeasureMinimumForms : public testing::TestWithParam<MinimumCase> {};

// An accepted case returns early, so the checks after the branch apply to refusals only.
TEST_P(MeasureMinimumForms, AreTheFractionOfTheirDigitsOrRefused) {
  const MinimumCase& c = GetParam();
  std::string error;
  const std::optional<MeasureMinimum> m = parseMeasureMinimum(c.text, error);
  if (c.accepted) {
    ASSERT_TRUE(m.has_value()) << error;
    // Joining name and unreduced fraction lets one string check both, and a failure prints them
    // together.
    EXPECT_EQ(std::string(measureName(m->measure)) + " " + std::to_string(m->minimum.numerator) +
                  "/" + std::to_string(m->minimum.denominator),
              c.expected);
    // The stored text is the part after the first equals sign, with its minus or percent sign, not
    // the whole argument.
    EXPECT_EQ(m->minimum.text, c.text.substr(c.text.find('=') + 1));
    return;
  }
  EXPECT_FALSE(m.has_value());
  // The error quotes the whole argument, measure name included, not just the value.
  EXPECT_EQ(error.rfind("--min \"" + c.text + "\": ", 0), 0u) << error;
  EXPECT_NE(error.find(c.expected), std::string::npos) << error;
}

// Unlike the confidence and lift parsers, a minus sign is accepted here, since leverage and
// certainty can be below zero; it goes on the numerator, so "-.01" is -1/100. A second minus is
// refused. Whole digits are limited too: the ten of 1234567890 are refused, where a lift of thirty
// digits is lowered to 2^31. Confidence, lift and support are turned away with the name of their
// own option.
INSTANTIATE_TEST_SUITE_P(
    Forms, MeasureMinimumForms,
    testing::Values(
        MinimumCase{"Jaccard", "jaccard=0.25", "jaccard 25/100", true},
        MinimumCase{"Percent", "kulczynski=55%", "kulczynski 55/100", true},
        MinimumCase{"Negative", "certainty=-0.5", "certainty -5/10", true},
        MinimumCase{"NegativeLeverage", "leverage=-.01", "leverage -1/100", true},
        MinimumCase{"Whole", "conviction=3", "conviction 3/1", true},
        MinimumCase{"Support", "antecedent-support=10%", "antecedent-support 10/100", true},
        MinimumCase{"NoEquals", "jaccard", "expected MEASURE=VALUE", false},
        MinimumCase{"Unknown", "lifted=2", "unknown measure \"lifted\"; expected one of leverage",
                    false},
        MinimumCase{"OwnOption", "confidence=0.5", "give the minimum confidence with --confidence",
                    false},
        MinimumCase{"LiftOwnOption", "lift=2", "with --min-lift", false},
        MinimumCase{"SupportOwnOption", "support=3", "with --support", false},
        MinimumCase{"NoValue", "jaccard=", "expected a number", false},
        MinimumCase{"Word", "jaccard=high", "expected a number", false},
        MinimumCase{"TwoMinus", "certainty=--1", "cannot be negative", false},
        MinimumCase{"TooManyDigits", "conviction=1234567890", "at most 9 digits", false},
        MinimumCase{"TooManyDecimals", "jaccard=0.1234567891", "at most 9 decimal places", false}),
    [](const testing::TestParamInfo<MinimumCase>& info) { return std::string(info.param.name); });

}  // namespace
