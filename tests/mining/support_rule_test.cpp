// The minimum-support rule: the accepted forms, rounding up, and the refusals
// with the message each gives.
#include "mining/support_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

using namespace apriori::mining;

namespace {

// The support `text` gives for `transactions`, or the error line.
struct Outcome {
  // Stays empty on either kind of refusal, by parseSupport or by resolveSupport; error tells them
  // apart.
  std::optional<std::int64_t> support;
  std::string error;
};

// Runs both stages in the order a tool would: parse the text, then resolve it against the count. A
// refused parse returns early, so resolveSupport sees only a valid request. The data name is
// always "data.txt", which is why one refusal below can expect it in its message.
Outcome resolve(const std::string& text, std::int64_t transactions) {
  Outcome out;
  const std::optional<SupportRequest> request = parseSupport(text, out.error);
  if (!request) return out;
  // Both stages write to the same string. Text left by a successful parse would later look like a
  // refusal by resolveSupport, so it must still be empty here.
  EXPECT_EQ(out.error, "") << text;
  out.support = resolveSupport(*request, transactions, "data.txt", out.error);
  return out;
}

struct Accepted {
  const char* name;
  const char* text;
  std::int64_t transactions;
  // The expected answer as a count of transactions, also when the text is a percentage: 0.1% of
  // 88162 is 88.162, so 89.
  std::int64_t support;
};

// Test names show the case's name, not the bytes of the struct.
void PrintTo(const Accepted& c, std::ostream* os) { *os << c.name; }

class SupportAccepted : public testing::TestWithParam<Accepted> {};

TEST_P(SupportAccepted, GivesTheSupportInTransactions) {
  const Accepted& c = GetParam();
  const Outcome out = resolve(c.text, c.transactions);
  // Must be an ASSERT: the next line dereferences the optional.
  ASSERT_TRUE(out.support.has_value()) << out.error;
  EXPECT_EQ(*out.support, c.support);
}

// Percentages are expected as the exact decimal product rounded up: 28.000001% of 25 is
// 7.00000025, so 8, and 0.000001% of 1000 is 0.00001, so 1. For HugeCount the product is
// 9223371944621055438.45, so the answer ends in 439; multiplying the count by the digits 99999999
// first would not fit in 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Forms, SupportAccepted,
    testing::Values(Accepted{"Whole", "25", 100, 25}, Accepted{"LeadingZeros", "007", 10, 7},
                    Accepted{"AllTransactions", "10", 10, 10},
                    Accepted{"PercentExact", "50%", 4, 2},
                    // 28% of 25 is exactly 7; in doubles 0.28 * 25 is 7.000000000000001,
                    // which rounded up would wrongly ask for 8.
                    Accepted{"PercentExactlyOnAWholeInDecimal", "28%", 25, 7},
                    Accepted{"PercentJustAboveThatWhole", "28.000001%", 25, 8},
                    Accepted{"PercentExactlyOnAWholeOfMany", "0.7%", 1000, 7},
                    // 26% of 4 is 1.04: rounded up, never down.
                    Accepted{"PercentRoundsUp", "26%", 4, 2},
                    Accepted{"PercentJustAboveAWhole", "0.000001%", 1000, 1},
                    Accepted{"PercentDecimal", "37.5%", 4, 2},
                    Accepted{"PercentTrailingZeros", "12.500000000%", 8, 1},
                    Accepted{"PercentNoIntegral", ".5%", 1000, 5},
                    Accepted{"PercentNoFraction", "5.%", 1000, 50},
                    Accepted{"HundredPercent", "100%", 7, 7},
                    Accepted{"HundredPointZero", "100.0%", 7, 7},
                    Accepted{"OnePercentOfT10I4", "1%", 100000, 1000},
                    Accepted{"TenthPercentOfRetail", "0.1%", 88162, 89},
                    // No product may overflow however many transactions there are.
                    Accepted{"HugeCount", "99.999999%", std::numeric_limits<std::int64_t>::max(),
                             9223371944621055439}),
    [](const testing::TestParamInfo<Accepted>& info) { return std::string(info.param.name); });

struct Refused {
  const char* name;
  const char* text;
  std::int64_t transactions;
  // A fragment that must occur somewhere in the error, not the whole line, so the shorter ones
  // leave the rest of the wording open.
  const char* message;
};

// Test names show the case's name, not the bytes of the struct.
void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class SupportRefused : public testing::TestWithParam<Refused> {};

TEST_P(SupportRefused, NamesTheTextAndTheReason) {
  const Refused& c = GetParam();
  const Outcome out = resolve(c.text, c.transactions);
  // The streamed dereference is evaluated only when the expectation fails, which is just when the
  // optional holds a value.
  EXPECT_FALSE(out.support.has_value()) << *out.support;
  // rfind with position 0 matches only at the start, so the error must open with the option and
  // the text as typed, quotes included, even for the empty text.
  EXPECT_EQ(out.error.rfind(std::string("--support \"") + c.text + "\"", 0), 0u) << out.error;
  EXPECT_NE(out.error.find(c.message), std::string::npos) << out.error;
  EXPECT_EQ(out.error.find('\n'), std::string::npos) << "one line: " << out.error;
}

// The reason depends on the stage that refuses. With 0 transactions, "1" is above the count, while
// "50%" comes to 0 and falls under the minimum of 1. 100.000001% of 4 is 4.00000004, which
// rounding up takes past 4. The limit of 6 decimal places does not count trailing zeros:
// "0.0000001%" is refused here, but "12.500000000%" is among the accepted forms.
INSTANTIATE_TEST_SUITE_P(
    Forms, SupportRefused,
    testing::Values(Refused{"Empty", "", 4, "expected a whole number"},
                    Refused{"Word", "two", 4, "expected a whole number"},
                    Refused{"DecimalWithoutPercent", "2.5", 4, "expected a whole number"},
                    Refused{"PercentTwice", "5%%", 4, "expected a whole number"},
                    Refused{"LonePercent", "%", 4, "expected a whole number"},
                    Refused{"LonePoint", ".%", 4, "expected a whole number"},
                    Refused{"TwoPoints", "1.2.3%", 4, "expected a whole number"},
                    Refused{"PlusSign", "+3", 4, "expected a whole number"},
                    Refused{"Blank", " 3", 4, "expected a whole number"},
                    Refused{"Exponent", "1e3", 4, "expected a whole number"},
                    Refused{"Negative", "-2", 4, "cannot be negative"},
                    Refused{"NegativePercent", "-5%", 4, "cannot be negative"},
                    Refused{"TooManyDecimals", "0.0000001%", 4, "at most 6 decimal places"},
                    Refused{"AboveTheTransactions", "5", 4, "above the 4 transactions of data.txt"},
                    Refused{"AboveAllPercent", "101%", 4, "above the 4 transactions"},
                    Refused{"JustAboveAllPercent", "100.000001%", 4, "above the 4 transactions"},
                    Refused{"Beyond32Bits", "99999999999999", 4, "above the 4 transactions"},
                    Refused{"FarBeyond64Bits", "123456789012345678901234567890", 4, "above the 4"},
                    Refused{"NoTransactions", "1", 0, "above the 0 transactions"},
                    Refused{"Zero", "0", 4, "at least 1"},
                    Refused{"ZeroPercent", "0%", 4, "at least 1"},
                    Refused{"ZeroPercentOfNothing", "50%", 0, "at least 1"}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// The form is checked without the count, so a tool can refuse a bad answer
// before it reads any data.
TEST(SupportRule, ParseKeepsTheFormForLater) {
  std::string error;
  const std::optional<SupportRequest> request = parseSupport("2.50%", error);
  ASSERT_TRUE(request.has_value()) << error;
  EXPECT_TRUE(request->percent);
  // The percentage is held as whole / scale in integers, which keeps it exact. The trailing zero
  // of "2.50" is dropped, leaving 25 / 10 rather than 250 / 100.
  EXPECT_EQ(request->whole, 25);
  EXPECT_EQ(request->scale, 10);
  // The text keeps the form that was typed, trailing zero included, although the number was
  // reduced.
  EXPECT_EQ(request->text, "2.50%");
  EXPECT_FALSE(request->tooLarge);
  // The same request resolves against any count: 2.5% of 200 and of 201.
  EXPECT_EQ(resolveSupport(*request, 200, "a", error), 5);
  // 2.5% of 201 is 5.025, so one more transaction than 200 raises the support from 5 to 6.
  EXPECT_EQ(resolveSupport(*request, 201, "a", error), 6);
}

}  // namespace
