#include "check/verify_rule_values.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace apriori::check {

ExactValue exactValue(results::RuleValue which, const RuleCounts& c) {
  const RuleWide xy = c.both;
  const RuleWide x = c.antecedent;
  const RuleWide y = c.consequent;
  const RuleWide n = c.transactions;
  switch (which) {
    case results::kRelativeSupport:
      return {xy, n};
    case results::kConfidence:
      return {xy, x};
    case results::kLift:
      return {xy * n, x * y};
    case results::kLeverage:
      return {xy * n - x * y, n * n};
    case results::kConviction:
      // Must come before the next test: Y in all 10 transactions forces x == xy, so both hold, and
      // the answer is 1, not infinity.
      if (y == n) return {1, 1};
      if (x == xy) return {0, 1, true};
      return {x * (n - y), n * (x - xy)};
    case results::kZhang: {
      const RuleWide first = xy * (n - x);
      const RuleWide second = x * (y - xy);
      const RuleWide den = first > second ? first : second;
      // Zero only when X is in every transaction: n - x is 0 and xy equals y, so both products
      // vanish.
      if (den == 0) return {0, 1};
      return {xy * n - x * y, den};
    }
    case results::kAntecedentSupport:
      return {x, n};
    case results::kConsequentSupport:
      return {y, n};
    case results::kRepresentativity:
      return {1, 1};
    case results::kJaccard:
      return {xy, x + y - xy};
    case results::kCertainty:
      if (y == n) return {0, 1};
      return {xy * n - x * y, x * (n - y)};
    case results::kKulczynski:
      return {xy * (x + y), 2 * x * y};
    case results::kRuleValues:
      break;
  }
  return {};
}

double toDouble(const ExactValue& value) {
  if (value.infinite) return std::numeric_limits<double>::infinity();
  return static_cast<double>(static_cast<long double>(value.num) /
                             static_cast<long double>(value.den));
}

int compareExact(const ExactValue& a, const ExactValue& b) {
  // An infinite value carries 0/1 as its fraction and would rank as zero below, so the flags
  // decide: two infinities tie, one beats any finite value.
  if (a.infinite || b.infinite) return static_cast<int>(a.infinite) - static_cast<int>(b.infinite);
  // Cross multiplying keeps the order because denominators are positive: 3/5 against 2/3 compares
  // 9 with 10.
  const RuleWide left = a.num * b.den;
  const RuleWide right = b.num * a.den;
  return left < right ? -1 : left > right ? 1 : 0;
}

bool sameValue(double written, double exact, ValuePrecision precision) {
  if (std::isnan(written) || std::isnan(exact)) return false;
  // Zero has no logarithm, and infinity minus infinity is NaN, so neither can use the tolerances
  // below.
  if (std::isinf(exact) || exact == 0) return written == exact;
  const double size = std::fabs(exact);
  if (precision == ValuePrecision::roundTrip) return std::fabs(written - exact) <= 1e-12 * size;
  // Half a unit of the sixth significant digit, with room for the writer's
  // own rounding of the value before it was cut to six digits.
  const double unit = std::pow(10.0, std::floor(std::log10(size)) - 5);
  // For 2/3 the floor of log10 is -1 and unit is 1e-6: 0.666667 is off by 3.3e-7, within 5e-7,
  // while 0.66667 is off by 3.3e-6 and fails.
  return std::fabs(written - exact) <= 0.5 * unit * (1 + 1e-9) + 1e-12 * size;
}

std::string showValue(double value, ValuePrecision precision) {
  char text[64];
  const auto [end, error] =
      precision == ValuePrecision::sixDigits
          ? std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6)
          : std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

}  // namespace apriori::check
