// apriori-mine's rule options (--rules and what goes with it), declared
// once so that every tool that draws rules takes the same ones.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "mining/rules/rule_generator.h"
#include "tools/cli/basic_options.h"

namespace cli {

struct RuleArguments {
  bool rules = false;
  std::string confidence = "0.8";
  std::string minLift;
  bool singleConsequent = false;
  std::string top;
  std::string by = "confidence";
  std::string maxRules;
  std::vector<std::string> minimums;  // MEASURE=VALUE
  std::string antecedentItems;
  std::string consequentItems;
  std::string measures = "default";
  // Set by addRuleOptions: which options were given.
  CLI::Option* rulesFlag = nullptr;
  CLI::Option* minLiftOption = nullptr;
  CLI::Option* topOption = nullptr;
  CLI::Option* byOption = nullptr;
  CLI::Option* maxRulesOption = nullptr;
  CLI::Option* antecedentItemsOption = nullptr;
  CLI::Option* consequentItemsOption = nullptr;
};

// --rules, --confidence, --min-lift, --single-consequent, --top, --by,
// --max-rules, --min, --antecedent-items, --consequent-items, --measures;
// all but --rules need --rules.
void addRuleOptions(CLI::App& app, RuleArguments& arguments);

// Nothing without --rules; else the options read, or nothing with `refusal` set.
std::optional<RuleOptions> readRuleOptions(const RuleArguments& arguments, Refusal& refusal);

}  // namespace cli
