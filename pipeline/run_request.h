// What one mining run of the tools asks for, once the arguments are read.
#pragma once

#include <optional>
#include <string>

#include "console/exit_status.h"
#include "data/formats/format_options.h"
#include "mining/miner.h"
#include "mining/rules/rule_generator.h"
#include "mining/support_rule.h"
#include "results/formatting.h"
#include "results/output_format.h"

namespace apriori::pipeline {

// Counts the user stated; the file may not go beyond them.
struct StatedCounts {
  std::optional<int> transactions;  // more than the file's lines adds empty transactions
  std::optional<int> items;         // 1 + the largest item number allowed
};

struct RunRequest {
  std::string input;  // a path, or "-" for standard input
  data::formats::FormatOptions format;
  StatedCounts stated;
  mining::SupportRequest support;
  const mining::Design* design = nullptr;  // null: the design "auto" picks from the data
  int threads = 1;
  int minSize = 1;
  int maxSize = 0;  // 0: no limit
  mining::Target target = mining::Target::all;
  std::string output;  // "" or "-" for standard output
  results::OutputFormat outputFormat = results::OutputFormat::text;
  // csv: item cells guarded against spreadsheets, or written (and checked) raw.
  results::CsvNames csvNames = results::CsvNames::guarded;
  bool count = false;  // write the number of itemsets per size, not the itemsets
  // Write the association rules drawn from the frequent itemsets instead of them.
  std::optional<mining::RuleOptions> rules;
  bool verify = false;
  bool times = false;
  std::optional<std::string> check;  // an itemset file to check instead of mining
};

// How the input is named in messages: the path, or "standard input" for "-".
inline std::string inputName(const std::string& path) {
  return path == "-" ? "standard input" : path;
}

}  // namespace apriori::pipeline
