// The checker's own arithmetic of rule measures, written from their
// definitions and shared with nothing that writes rules. With P(A) =
// supp(A) / N, a rule X -> Y of XY = X u Y:
//   relativeSupport  P(XY)                                 = XY / N
//   confidence       supp(XY) / supp(X)                    = XY / X
//   lift             P(XY) / (P(X) P(Y))                   = XY N / (X Y)
//   leverage         P(XY) - P(X) P(Y)                     = (XY N - X Y) / N^2
//   conviction       (1 - P(Y)) / (1 - confidence)         = X (N - Y) / (N (X - XY))
//   zhang            (P(XY) - P(X) P(Y)) / max(P(XY) (1 - P(X)), P(X) (P(Y) - P(XY)))
//                                                          = (XY N - X Y) / max(XY (N - X), X (Y -
//                                                          XY))
// and mlxtend's (association_rules of 0.25, data without missing values):
//   antecedentSupport  P(X)                                = X / N
//   consequentSupport  P(Y)                                = Y / N
//   representativity   share of rows without a missing value = 1
//   jaccard            P(XY) / (P(X) + P(Y) - P(XY))       = XY / (X + Y - XY)
//   certainty          (confidence - P(Y)) / (1 - P(Y))    = (XY N - X Y) / (X (N - Y))
//   kulczynski         (P(XY)/P(X) + P(XY)/P(Y)) / 2       = XY (X + Y) / (2 X Y)
// Where they divide by zero the rule format says (results/rule_writer.h):
// conviction is infinite when X never occurs without Y (confidence 1) and Y
// is not everywhere, and 1 when Y is everywhere (0/0: as independent);
// zhang is 0 when X is everywhere (0/0); certainty is 0 when Y is
// everywhere, as mlxtend has it.
//
// Each value is an exact fraction of integers (supports and N below 2^31,
// so every part is below 2^63 and every cross product below 2^126), turned
// into a double once: equal values are equal exactly, and a threshold is
// compared without any rounding.
#pragma once

#include <cstdint>
#include <string>

#include "results/read/rule_file.h"

namespace apriori::check {

struct RuleCounts {
  std::int64_t both = 0;        // supp(X u Y)
  std::int64_t antecedent = 0;  // supp(X)
  std::int64_t consequent = 0;  // supp(Y)
  std::int64_t transactions = 0;
};

__extension__ typedef __int128 RuleWide;

// num / den with den > 0, or +infinity.
struct ExactValue {
  RuleWide num = 0;
  RuleWide den = 1;
  bool infinite = false;
};

// Needs 1 <= both <= antecedent, consequent <= transactions.
ExactValue exactValue(results::RuleValue which, const RuleCounts& counts);
double toDouble(const ExactValue& value);
// Negative, zero or positive as a is below, equal to or above b.
int compareExact(const ExactValue& a, const ExactValue& b);

// How closely a written value must match: the text form writes 6
// significant digits; csv and jsonl the shortest text that reads back as
// the same double.
enum class ValuePrecision { sixDigits, roundTrip };

// True when `written` is `exact` as the precision allows: within half a unit
// of the sixth significant digit of `exact` (sixDigits: 0.666667 for 2/3,
// never 0.66667), or within 1e-12 of it relative to its size (roundTrip, a
// few ulps of slack for another tool's division). Zero and infinity must be
// written as exactly that.
bool sameValue(double written, double exact, ValuePrecision precision);
// A value as that precision writes it: "0.666667", "0.6666666666666666", "inf".
std::string showValue(double value, ValuePrecision precision);

}  // namespace apriori::check
