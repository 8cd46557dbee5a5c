// The lines of a rule file parsed (results/rule_file.h): text and csv here,
// jsonl in rule_json.cpp; the items of every form resolved the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "results/item_tokens.h"
#include "results/output_format.h"
#include "results/rule_file.h"

// Turns the tokens of a line into items.
class RuleItems {
 public:
  explicit RuleItems(const ItemLabels* labels) : tokens_(labels) {}
  // Appends the item `token` names; false with the reason in `problem` when
  // none does.
  bool add(std::string_view token, std::vector<int>& out, std::string& problem) const;

 private:
  ItemTokens tokens_;
};

class RuleLines {
 public:
  RuleLines(OutputFormat format, const ItemLabels* labels) : format_(format), items_(labels) {}
  // True with `rule` filled (its line too); false with the reason in
  // `problem`, or with `problem` empty for a line that holds no rule and
  // needs none (a blank line, the csv header).
  bool parse(std::string_view line, std::int64_t number, ReadRule& rule, std::string& problem);

 private:
  bool text(std::string_view line, ReadRule& rule, std::string& problem);
  bool csv(std::string_view line, ReadRule& rule, std::string& problem);
  bool json(std::string_view line, ReadRule& rule, std::string& problem);
  static bool sides(const ReadRule& rule, std::string& problem);
  // An item list as the text form and the csv fields write it, up to its
  // end or (`arrow`) to a bare "->"; `pos` moves past what was read.
  bool itemList(std::string_view text, std::size_t& pos, bool arrow, std::vector<int>& out,
                std::string& problem);

  OutputFormat format_;
  RuleItems items_;
  std::string scratch_;
  std::vector<std::string> fields_;  // csv
};

// A measure's value as the line writes it: a decimal number, "inf" or "nan".
bool parseRuleValue(std::string_view token, double& value);
// A support: a whole number from 0.
bool parseRuleSupport(std::string_view token, std::int64_t& support);
