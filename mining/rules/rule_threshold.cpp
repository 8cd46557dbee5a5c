/*
 * Turns the decimal text of a rule threshold into an exact fraction of 64-bit integers, with no
 * floating point on the way. The three parsers split the text first, then bound the number of
 * digits, then build the denominator and numerator from what is left. That order matters, because
 * the digit arithmetic does not check for overflow and relies on those bounds. A refused text
 * gives an empty optional and one line in the caller's error string.
 */
#include "mining/rules/rule_threshold.h"

#include <algorithm>

namespace apriori::mining {

namespace {

// True for an empty string too, which lets ".5" and "5." pass; a text with no digits on either
// side of the point has to be refused separately.
bool allDigits(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Above any lift: a lift is at most N, and N is below 2^31.
constexpr std::int64_t kLiftCeiling = std::int64_t{1} << 31;

// The decimal text split into its parts, leading zeros of the integral part
// and trailing zeros of the fraction dropped.
struct Decimal {
  std::string integral;
  std::string fraction;
  bool percent = false;
};

// Empty with `error` set when the text is not "D", "D.D", ".D", "D." (with an
// optional "%" when `percentAllowed`).
std::optional<Decimal> splitDecimal(const std::string& text, bool percentAllowed,
                                    const std::string& quoted, const std::string& usage,
                                    std::string& error) {
  Decimal d;
  std::string body = text;
  if (percentAllowed && !body.empty() && body.back() == '%') {
    d.percent = true;
    body.pop_back();
  }
  if (body.size() > 1 && body.front() == '-' &&
      (body[1] == '.' || (body[1] >= '0' && body[1] <= '9'))) {
    error = quoted + ": cannot be negative";
    return std::nullopt;
  }
  // Only the first point splits, so in "1.2.3" the fraction becomes "2.3" and fails the digit
  // check.
  const std::size_t point = body.find('.');
  d.integral = body.substr(0, point);
  d.fraction = point == std::string::npos ? "" : body.substr(point + 1);
  if ((d.integral.empty() && d.fraction.empty()) || !allDigits(d.integral) ||
      !allDigits(d.fraction)) {
    error = usage;
    return std::nullopt;
  }
  // find_first_not_of gives npos for an empty or all-zero part; the min turns that into the whole
  // length, so "000" becomes empty and later counts as 0. Dropping these zeros also keeps them out
  // of the digit limits.
  d.integral.erase(0, std::min(d.integral.find_first_not_of('0'), d.integral.size()));
  while (!d.fraction.empty() && d.fraction.back() == '0') d.fraction.pop_back();
  // A percentage multiplies the denominator by 100, so two places fewer keep it within 10^9 either
  // way.
  const int places = kMaxThresholdDecimals - (d.percent ? 2 : 0);
  if (d.fraction.size() > static_cast<std::size_t>(places)) {
    error = quoted + ": at most " + std::to_string(places) + " decimal places" +
            (d.percent ? " in a percentage" : "");
    return std::nullopt;
  }
  return d;
}

// Continues from start, so the integral part and the fraction chain into one integer: "12" gives
// 12, then "5" starting from 12 gives 125. Callers must bound the digits first.
std::int64_t digitsValue(const std::string& digits, std::int64_t start = 0) {
  std::int64_t value = start;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

std::int64_t powerOfTen(std::size_t n) {
  std::int64_t p = 1;
  for (std::size_t i = 0; i < n; ++i) p *= 10;
  return p;
}

}  // namespace

std::optional<Threshold> parseConfidence(const std::string& text, std::string& error,
                                         std::string_view option) {
  const std::string quoted = std::string(option) + " \"" + text + "\"";
  const std::string usage = quoted +
                            ": expected a fraction from 0 to 1 (such as 0.8) or a percentage "
                            "(such as 80%)";
  const std::optional<Decimal> d = splitDecimal(text, true, quoted, usage, error);
  if (!d) return std::nullopt;
  const std::string above = quoted + ": a confidence is at most 1 (100%)";
  // More than three integral digits is above 100 whatever they are.
  if (d->integral.size() > 3) {
    error = above;
    return std::nullopt;
  }
  Threshold t;
  t.text = text;
  t.denominator = powerOfTen(d->fraction.size()) * (d->percent ? 100 : 1);
  // "33.5%" gives 335 over 10 * 100, that is 335/1000. Three integral and nine decimal digits at
  // most fit easily in 64 bits.
  t.numerator = digitsValue(d->fraction, digitsValue(d->integral));
  if (t.numerator > t.denominator) {
    error = above;
    return std::nullopt;
  }
  return t;
}

std::optional<Threshold> parseLift(const std::string& text, std::string& error,
                                   std::string_view option) {
  const std::string quoted = std::string(option) + " \"" + text + "\"";
  const std::string usage = quoted + ": expected a number of 0 or more (such as 1.5)";
  if (!text.empty() && text.back() == '%') {
    error = quoted + ": a lift is a ratio (such as 1.5), not a percentage";
    return std::nullopt;
  }
  const std::optional<Decimal> d = splitDecimal(text, false, quoted, usage, error);
  if (!d) return std::nullopt;
  Threshold t;
  t.text = text;
  t.denominator = powerOfTen(d->fraction.size());
  // Eleven digits or more, or a value from 2^31 up, can never be met.
  if (d->integral.size() > 10 || digitsValue(d->integral) >= kLiftCeiling) {
    // The denominator is at most 10^9, so the product stays near 2.1 * 10^18 and fits in 64 bits.
    t.numerator = kLiftCeiling * t.denominator;
    return t;
  }
  t.numerator = digitsValue(d->fraction, digitsValue(d->integral));
  return t;
}

std::optional<MeasureMinimum> parseMeasureMinimum(const std::string& text, std::string& error,
                                                  std::string_view option) {
  const std::string quoted = std::string(option) + " \"" + text + "\"";
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) {
    error = quoted + ": expected MEASURE=VALUE, such as jaccard=0.2";
    return std::nullopt;
  }
  const std::string name = text.substr(0, equals);
  std::string ignored;
  const std::optional<Measure> measure = parseMeasure(name, ignored, option);
  // An empty measure equals none of these three, so an unknown name falls through to the list of
  // names below.
  if (measure == Measure::support || measure == Measure::confidence || measure == Measure::lift) {
    error = quoted + ": give the minimum " + name + " with " +
            (measure == Measure::support      ? "--support"
             : measure == Measure::confidence ? "--confidence"
                                              : "--min-lift");
    return std::nullopt;
  }
  if (!measure) {
    std::string names;
    for (Measure m : kAllMeasures) {
      if (m == Measure::support || m == Measure::confidence || m == Measure::lift) continue;
      names += (names.empty() ? "" : ", ") + std::string(measureName(m));
    }
    error = quoted + ": unknown measure \"" + name + "\"; expected one of " + names;
    return std::nullopt;
  }
  std::string value = text.substr(equals + 1);
  // The sign comes off here because splitDecimal refuses a negative number, and it returns on the
  // numerator at the end. A lone "-" is left as it is and gets the usage message.
  const bool negative = value.size() > 1 && value[0] == '-';
  if (negative) value.erase(0, 1);
  const std::string usage = quoted + ": expected a number after \"=\" (such as 0.2, -0.1 or 30%)";
  const std::optional<Decimal> d = splitDecimal(value, true, quoted, usage, error);
  if (!d) return std::nullopt;
  // Nine digits here and at most nine decimals keep the numerator below 10^18.
  if (d->integral.size() > 9) {
    error = quoted + ": at most 9 digits before the point";
    return std::nullopt;
  }
  MeasureMinimum m;
  m.measure = *measure;
  m.minimum.text = text.substr(equals + 1);
  m.minimum.denominator = powerOfTen(d->fraction.size()) * (d->percent ? 100 : 1);
  // "-12.5%" gives 125 over 10 * 100, then the sign makes it -125/1000.
  m.minimum.numerator = digitsValue(d->fraction, digitsValue(d->integral)) * (negative ? -1 : 1);
  return m;
}

}  // namespace apriori::mining
