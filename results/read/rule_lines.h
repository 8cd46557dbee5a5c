// The lines of a rule file parsed (results/read/rule_file.h) in each of its
// forms, text, csv and jsonl; the items of every form resolved the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "results/read/item_list.h"
#include "results/read/read_form.h"
#include "results/read/rule_file.h"

namespace apriori::results {

class RuleLines {
 public:
  RuleLines(const ReadForm& form, const data::ItemLabels* labels)
      : format_(form.format), names_(form.names), items_(labels) {}
  // True with `rule` filled (its line too); false with the reason in
  // `problem`, or with `problem` empty for a line that holds no rule and
  // needs none (a blank line, the csv header).
  bool parse(std::string_view line, std::int64_t number, ReadRule& rule, std::string& problem);

 private:
  bool text(std::string_view line, ReadRule& rule, std::string& problem);
  bool csv(std::string_view line, ReadRule& rule, std::string& problem);
  bool json(std::string_view line, ReadRule& rule, std::string& problem);
  static bool sides(const ReadRule& rule, std::string& problem);

  OutputFormat format_;
  CsvNames names_;
  ItemListReader items_;
  std::string scratch_;                  // a JSON string
  std::vector<std::string> fields_;      // csv
  std::size_t csvValues_ = kRuleValues;  // the measures of the header read
};

// A measure's value as the line writes it: a decimal number, "inf" or "nan".
bool parseRuleValue(std::string_view token, double& value);
// A support: a whole number from 0.
bool parseRuleSupport(std::string_view token, std::int64_t& support);

}  // namespace apriori::results
