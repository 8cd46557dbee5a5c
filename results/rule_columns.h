// The columns of a rule file, shared by its writer (results/rule_writer.h)
// and its readers (results/read/rule_file.h): the measures a rule line
// carries and the csv header that names them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "mining/rules/rule.h"

// The measures a rule line carries, in the order of the csv columns: the
// first six every file has, the later six (mlxtend's) newer ones.
enum RuleValue : std::size_t {
  kRelativeSupport,
  kConfidence,
  kLift,
  kLeverage,
  kConviction,
  kZhang,
  kAntecedentSupport,
  kConsequentSupport,
  kRepresentativity,
  kJaccard,
  kCertainty,
  kKulczynski,
  kRuleValues
};
inline constexpr std::size_t kClassicRuleValues = kAntecedentSupport;
inline constexpr std::array<std::string_view, kRuleValues> kRuleValueNames = {
    "relativeSupport",   "confidence",        "lift",
    "leverage",          "conviction",        "zhang",
    "antecedentSupport", "consequentSupport", "representativity",
    "jaccard",           "certainty",         "kulczynski"};

// The csv header the writer writes, and that of older files (the first
// nine columns alone), which is read too.
inline constexpr std::string_view kRuleCsvHeader =
    "antecedent,consequent,support,relativeSupport,confidence,lift,leverage,conviction,zhang,"
    "antecedentSupport,consequentSupport,representativity,jaccard,certainty,kulczynski";
inline constexpr std::string_view kRuleCsvHeaderClassic = kRuleCsvHeader.substr(0, 87);

// The column that carries a measure the rules can be ranked or bounded by.
constexpr RuleValue ruleValueOf(Measure measure) {
  switch (measure) {
    case Measure::support:
      return kRelativeSupport;
    case Measure::confidence:
      return kConfidence;
    case Measure::lift:
      return kLift;
    case Measure::leverage:
      return kLeverage;
    case Measure::conviction:
      return kConviction;
    case Measure::zhang:
      return kZhang;
    case Measure::antecedentSupport:
      return kAntecedentSupport;
    case Measure::consequentSupport:
      return kConsequentSupport;
    case Measure::representativity:
      return kRepresentativity;
    case Measure::jaccard:
      return kJaccard;
    case Measure::certainty:
      return kCertainty;
    case Measure::kulczynski:
      return kKulczynski;
  }
  return kConfidence;
}
