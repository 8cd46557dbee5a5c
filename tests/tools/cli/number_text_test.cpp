// The numbers the tools read themselves: the limits accepted, one past them
// refused, and every refusal in words that echo the text as typed.
#include "tools/cli/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace apriori::tools;

namespace {

// Calls the readers of option text directly, without starting a program, and compares the value
// and the wording they give. An accepted text yields a value; a refused one yields an empty
// optional, and the readers that take an error string put the message there. Signed and unsigned
// whole numbers are held to a range, the saturating reader clamps to 64 bits instead, and the
// decimal reader judges the form of the text and whether a double can hold it.
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

struct WholeCase {
  std::string text;
  std::int64_t least;
  // Both bounds are inclusive: "10" passes with most 10 and "11" does not. With kMax64 the message
  // says "at least N" instead of naming a range.
  std::int64_t most;
  std::optional<std::int64_t> value;  // nothing: refused
  std::string error;
};

TEST(WholeNumber, TakesTheRangeAndRefusesTheRestInWords) {
  const std::vector<WholeCase> cases = {
      {"1", 1, kMax64, 1, ""},
      {"+7", 1, kMax64, 7, ""},
      {"007", 1, 10, 7, ""},
      {"10", 1, 10, 10, ""},
      {"9223372036854775807", 0, kMax64, kMax64, ""},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), 0,
       std::numeric_limits<std::int64_t>::min(), ""},
      {"0", 1, kMax64, {}, "--top 0: give a whole number of at least 1"},
      {"-1", 1, kMax64, {}, "--top -1: give a whole number of at least 1"},
      {"1e3", 1, kMax64, {}, "--top 1e3: give a whole number of at least 1"},
      {"11", 1, 10, {}, "--top 11: give a whole number from 1 to 10"},
      // Beyond 64 bits: refused, and echoed as typed rather than clamped.
      {"9223372036854775808",
       0,
       kMax64,
       {},
       "--top 9223372036854775808: give a whole number of at least 0"},
      {"18446744073709551617",
       1,
       10,
       {},
       "--top 18446744073709551617: give a whole number from 1 to 10"},
      {"", 1, 10, {}, "--top '': give a whole number from 1 to 10"},
      {"+", 1, 10, {}, "--top +: give a whole number from 1 to 10"},
      {"1 2", 1, 10, {}, "--top '1 2': give a whole number from 1 to 10"},
      {"2.0", 1, 10, {}, "--top 2.0: give a whole number from 1 to 10"},
      {"\x1b[2J", 1, 10, {}, "--top '\\x1b[2J': give a whole number from 1 to 10"},
  };
  for (const WholeCase& c : cases) {
    // A fresh string for each case, so an accepted text is also shown to leave the error empty.
    std::string error;
    EXPECT_EQ(cli::wholeNumber("--top", c.text, c.least, error, c.most), c.value) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(UnsignedNumber, TakesTheWholeSixtyFourBitsAndNoMore) {
  std::string error;
  EXPECT_EQ(cli::unsignedNumber("-s", "18446744073709551615", 0, error),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(cli::unsignedNumber("-s", "0", 0, error), 0u);
  EXPECT_EQ(error, "");
  // "-0" is refused although its value would be zero: the minus sign alone is enough.
  for (const char* text : {"-1", "18446744073709551616", "x", "", "-0"}) {
    // Without this, the message of the previous text could satisfy the searches below.
    error.clear();
    EXPECT_FALSE(cli::unsignedNumber("-s", text, 0, error)) << text;
    EXPECT_NE(error.find(": give a whole number from 0 to 18446744073709551615"), std::string::npos)
        << error;
    EXPECT_EQ(error.rfind("-s ", 0), 0u) << error;
  }
  error.clear();
  EXPECT_FALSE(cli::unsignedNumber("--max-rules", "0", 1, error));
  EXPECT_EQ(error, "--max-rules 0: give a whole number of at least 1");
}

TEST(SaturatedWholeNumber, KeepsTheSignBeyondSixtyFourBits) {
  // The text is 2^64 + 1, which would wrap round to 1 in 64 bits; the largest value shows that it
  // is clamped.
  EXPECT_EQ(cli::saturatedWholeNumber("18446744073709551617"), kMax64);
  EXPECT_EQ(cli::saturatedWholeNumber("-18446744073709551617"),
            std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(cli::saturatedWholeNumber("-3"), -3);
  EXPECT_FALSE(cli::saturatedWholeNumber("3x"));
  EXPECT_FALSE(cli::saturatedWholeNumber(""));
}

TEST(DecimalNumber, LeavesTheRangeToTheCallerButRefusesWhatIsNoNumber) {
  std::string error;
  EXPECT_EQ(cli::decimalNumber("--density", "0.25", error), 0.25);
  EXPECT_EQ(cli::decimalNumber("--density", "+1e-3", error), 1e-3);
  // NaN is unequal to itself, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(*cli::decimalNumber("--density", "nan", error)));
  EXPECT_TRUE(std::isinf(*cli::decimalNumber("--density", "inf", error)));
  EXPECT_EQ(error, "");
  // The error is not cleared from here on: a refusal has to replace the earlier message, since an
  // appended one would fail the exact comparison.
  EXPECT_FALSE(cli::decimalNumber("-T", "x", error));
  EXPECT_EQ(error, "-T x: give a number, such as 0.5 or 10");
  EXPECT_FALSE(cli::decimalNumber("-T", "0,5", error));
  EXPECT_EQ(error, "-T 0,5: give a number, such as 0.5 or 10");
  EXPECT_FALSE(cli::decimalNumber("-T", "", error));
  EXPECT_EQ(error, "-T '': give a number, such as 0.5 or 10");
  // Well formed but above the largest double, about 1.8e308, hence a message of its own.
  EXPECT_FALSE(cli::decimalNumber("-T", "1e400", error));
  EXPECT_EQ(error, "-T 1e400: beyond the range of a number (about 1e-308 to 1e308)");
}

}  // namespace
