// The columns of a rule file, shared by its writer (results/rule_writer.h)
// and its readers (results/read/rule_file.h): the measures a rule line
// carries and the csv header that names them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "mining/rules/rule.h"

namespace apriori::results {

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
constexpr RuleValue ruleValueOf(mining::Measure measure) {
  switch (measure) {
    case mining::Measure::support:
      return kRelativeSupport;
    case mining::Measure::confidence:
      return kConfidence;
    case mining::Measure::lift:
      return kLift;
    case mining::Measure::leverage:
      return kLeverage;
    case mining::Measure::conviction:
      return kConviction;
    case mining::Measure::zhang:
      return kZhang;
    case mining::Measure::antecedentSupport:
      return kAntecedentSupport;
    case mining::Measure::consequentSupport:
      return kConsequentSupport;
    case mining::Measure::representativity:
      return kRepresentativity;
    case mining::Measure::jaccard:
      return kJaccard;
    case mining::Measure::certainty:
      return kCertainty;
    case mining::Measure::kulczynski:
      return kKulczynski;
  }
  return kConfidence;
}

}  // namespace apriori::results
