/*
 * Computes rule measures as exact 128-bit fractions and turns them into doubles only for output.
 * exactValue() holds the formulas, and everything that reports, ranks or filters by a measure goes
 * through it, so the special cases agree everywhere. Comparisons and minimum tests stay in
 * integers, by cross multiplication.
 */
#include "mining/rules/rule.h"

#include <algorithm>
#include <limits>

namespace apriori::mining {

namespace {

// __extension__ keeps pedantic builds from warning about the non-standard 128-bit type.
__extension__ typedef __int128 Wide;

// A measure's exact value: num / den with den > 0, or +infinity. With
// supports and N below 2^31 each part stays below 2^63 in size, so two
// values compare by cross products below 2^126.
struct Exact {
  Wide num = 0;
  Wide den = 1;
  bool infinite = false;
};

// Each formula is multiplied through by N and the supports until only integers remain. For N = 10,
// X = 4, Y = 5 and both = 3, lift is 30/20 = 1.5, leverage 10/100 = 0.1, jaccard 3/6 = 0.5 and
// kulczynski 27/40 = 0.675.
Exact exactValue(Measure measure, const RuleSupports& s, std::int64_t n) {
  // Widened before any product is formed, so the multiplications below are done in 128 bits.
  const Wide both = s.both, x = s.antecedent, y = s.consequent, all = n;
  switch (measure) {
    case Measure::support:
      return {both, all};
    case Measure::confidence:
      return {both, x};
    case Measure::lift:
      return {both * all, x * y};
    case Measure::leverage:
      return {all * both - x * y, all * all};
    case Measure::conviction:
      // Y everywhere: 0/0, taken as independence (1); else X never without Y.
      if (y == all) return {1, 1};
      if (x == both) return {0, 1, true};
      // Reached only when x > both, which keeps the denominator positive. With the numbers above:
      // 4 * 5 / (10 * 1) = 2.
      return {x * (all - y), all * (x - both)};
    case Measure::zhang: {
      // Both arms carry the factor N squared, as the numerator does. With the numbers above: max(3
      // * 6, 4 * 2) = 18, giving 10/18.
      const Wide den = std::max(both * (all - x), x * (y - both));
      // Only when X is everywhere, where the numerator is 0 as well.
      if (den == 0) return {0, 1};
      return {all * both - x * y, den};
    }
    case Measure::antecedentSupport:
      return {x, all};
    case Measure::consequentSupport:
      return {y, all};
    case Measure::representativity:
      return {1, 1};
    case Measure::jaccard:
      return {both, x + y - both};
    case Measure::certainty:
      // (XY/X - Y/N) / (1 - Y/N); 0 when Y is everywhere.
      if (y == all) return {0, 1};
      // The test above leaves y < all, so the denominator is positive. With the same numbers:
      // 10/20 = 0.5.
      return {both * all - x * y, x * (all - y)};
    case Measure::kulczynski:
      return {both * (x + y), 2 * x * y};
  }
  return {};
}

double toDouble(const Exact& e) {
  if (e.infinite) return std::numeric_limits<double>::infinity();
  // The only rounding step; ranking and filtering do not pass through it.
  return static_cast<double>(static_cast<long double>(e.num) / static_cast<long double>(e.den));
}

}  // namespace

std::string_view measureName(Measure measure) {
  switch (measure) {
    case Measure::support:
      return "support";
    case Measure::confidence:
      return "confidence";
    case Measure::lift:
      return "lift";
    case Measure::leverage:
      return "leverage";
    case Measure::conviction:
      return "conviction";
    case Measure::zhang:
      return "zhang";
    case Measure::antecedentSupport:
      return "antecedent-support";
    case Measure::consequentSupport:
      return "consequent-support";
    case Measure::representativity:
      return "representativity";
    case Measure::jaccard:
      return "jaccard";
    case Measure::certainty:
      return "certainty";
    case Measure::kulczynski:
      return "kulczynski";
  }
  return "?";
}

std::optional<Measure> parseMeasure(std::string_view text, std::string& error,
                                    std::string_view option) {
  std::string names;
  // The list is built while searching, so a failed search already has the full text for the error.
  // On a match, error is left untouched.
  for (Measure m : kAllMeasures) {
    if (text == measureName(m)) return m;
    names += (names.empty() ? "" : ", ") + std::string(measureName(m));
  }
  error = std::string(option) + " \"" + std::string(text) + "\": expected one of " + names;
  return std::nullopt;
}

RuleMeasures measuresOf(const Rule& rule, std::int64_t transactions) {
  const RuleSupports s = supportsOf(rule);
  RuleMeasures m;
  m.relativeSupport = toDouble(exactValue(Measure::support, s, transactions));
  m.confidence = toDouble(exactValue(Measure::confidence, s, transactions));
  m.lift = toDouble(exactValue(Measure::lift, s, transactions));
  m.leverage = toDouble(exactValue(Measure::leverage, s, transactions));
  const Exact conviction = exactValue(Measure::conviction, s, transactions);
  m.conviction = toDouble(conviction);
  // Taken from the fraction itself rather than from the converted double.
  m.convictionInfinite = conviction.infinite;
  m.zhang = toDouble(exactValue(Measure::zhang, s, transactions));
  m.antecedentSupport = toDouble(exactValue(Measure::antecedentSupport, s, transactions));
  m.consequentSupport = toDouble(exactValue(Measure::consequentSupport, s, transactions));
  m.representativity = toDouble(exactValue(Measure::representativity, s, transactions));
  m.jaccard = toDouble(exactValue(Measure::jaccard, s, transactions));
  m.certainty = toDouble(exactValue(Measure::certainty, s, transactions));
  m.kulczynski = toDouble(exactValue(Measure::kulczynski, s, transactions));
  return m;
}

double measureValue(Measure measure, const Rule& rule, std::int64_t transactions) {
  return toDouble(exactValue(measure, supportsOf(rule), transactions));
}

int compareMeasure(Measure measure, const RuleSupports& a, const RuleSupports& b,
                   std::int64_t transactions) {
  const Exact ea = exactValue(measure, a, transactions);
  const Exact eb = exactValue(measure, b, transactions);
  // An infinite value is stored as 0/1 and would compare as zero, so it is settled first: infinite
  // against finite gives 1, two infinite values tie.
  if (ea.infinite || eb.infinite)
    return static_cast<int>(ea.infinite) - static_cast<int>(eb.infinite);
  // Positive denominators let the cross products keep the order: 3/4 against 2/3 compares 9 with 8
  // and gives 1.
  const Wide left = ea.num * eb.den, right = eb.num * ea.den;
  return left < right ? -1 : (left > right ? 1 : 0);
}

bool meetsMinimum(Measure measure, const RuleSupports& supports, std::int64_t transactions,
                  std::int64_t p, std::int64_t q) {
  const Exact e = exactValue(measure, supports, transactions);
  if (e.infinite) return true;
  // Parts below 2^63 times |p|, q below 2^40: within 2^103.
  return e.num * q >= static_cast<Wide>(p) * e.den;
}

}  // namespace apriori::mining
