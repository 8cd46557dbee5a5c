// Rule thresholds, compared exactly. A threshold given as decimal text
// ("0.8", "80%", "0.333333") is the fraction p/q its digits name, and a rule
// is kept when an integer inequality between supports holds, so a rule
// exactly on the boundary is kept and no rounding can drop or add one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mining/rules/rule.h"

namespace apriori::mining {

// p / q, q a power of ten (times 100 for a percentage), p >= 0.
struct Threshold {
  std::string text;              // as given, for messages
  std::int64_t numerator = 0;    // p
  std::int64_t denominator = 1;  // q
};

// Decimal places a threshold may have (a percentage two fewer): keeps q
// below 2^30, so every comparison below fits in 128 bits.
constexpr int kMaxThresholdDecimals = 9;

// A minimum confidence: a fraction from 0 to 1 ("0.8", ".75", "1") or a
// percentage from 0% to 100% ("80%", "33.5%"). Empty, with one line in
// `error` naming `option` and the text, for any other form or value.
std::optional<Threshold> parseConfidence(const std::string& text, std::string& error,
                                         std::string_view option = "--confidence");

// A minimum lift: a number of 0 or more ("1.9", "2", "0.5"); not a
// percentage. Values above 2^31 are taken as 2^31, above any possible lift
// (a lift is at most N, below 2^31), so the outcome of every comparison is
// the same. Empty, with one line in `error`, for any other form.
std::optional<Threshold> parseLift(const std::string& text, std::string& error,
                                   std::string_view option = "--min-lift");

// A minimum of a measure that has no option of its own (--min NAME=VALUE):
// leverage, conviction, zhang, antecedent-support, consequent-support,
// representativity, jaccard, certainty or kulczynski, at least a decimal
// number that may be negative ("-0.25") or a percentage ("30%"), compared
// exactly as p / q (meetsMinimum in mining/rules/rule.h).
struct MeasureMinimum {
  Measure measure = Measure::leverage;
  Threshold minimum;  // p may be negative; |p| below 10^18, q at most 10^11
};
// "NAME=VALUE". Empty, with one line in `error` naming `option`, for an
// unknown name, a name with an option of its own, or a value of another form.
std::optional<MeasureMinimum> parseMeasureMinimum(const std::string& text, std::string& error,
                                                  std::string_view option = "--min");

// supp(XY) / supp(X) >= p / q, as supp(XY) q >= p supp(X). Supports below 2^31.
inline bool meetsConfidence(const Threshold& t, std::int64_t both, std::int64_t antecedent) {
  // Below 2^31 x 2^30 on both sides: 64 bits are enough.
  return both * t.denominator >= t.numerator * antecedent;
}

// supp(XY) N / (supp(X) supp(Y)) >= p / q, as supp(XY) N q >= p supp(X) supp(Y).
inline bool meetsLift(const Threshold& t, std::int64_t both, std::int64_t antecedent,
                      std::int64_t consequent, std::int64_t transactions) {
  __extension__ typedef __int128 Wide;
  return static_cast<Wide>(both) * transactions * t.denominator >=
         static_cast<Wide>(t.numerator) * antecedent * consequent;
}

}  // namespace apriori::mining
