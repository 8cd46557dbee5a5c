// apriori-mine's rule options (--rules and what goes with it), declared
// once so that every tool that draws rules takes the same ones.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "mining/rules/rule_generator.h"
#include "tools/cli/basic_options.h"

namespace apriori::tools::cli {

struct RuleArguments {
  bool rules = false;
  CLI::Option* rulesFlag = nullptr;  // set by addRuleOptions
  std::string confidence = "0.8";
  OptionText minLift;
  bool singleConsequent = false;
  OptionText top;
  OptionText by{"confidence"};
  OptionText maxRules;
  std::vector<std::string> minimums;  // MEASURE=VALUE
  OptionText antecedentItems;
  OptionText consequentItems;
  std::string measures = "default";
};

// --rules, --confidence, --min-lift, --single-consequent, --top, --by,
// --max-rules, --min, --antecedent-items, --consequent-items, --measures;
// all but --rules need --rules.
void addRuleOptions(CLI::App& app, RuleArguments& arguments);

// Nothing without --rules; else the options read, or nothing with `refusal` set.
std::optional<mining::RuleOptions> readRuleOptions(const RuleArguments& arguments,
                                                   Refusal& refusal);

}  // namespace apriori::tools::cli
