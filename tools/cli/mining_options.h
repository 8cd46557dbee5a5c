// apriori-mine's whole set of options, declared in one call so that every
// tool that runs the shared mining (pipeline/run.h) takes the same names,
// value names, help texts and messages. A tool adds them, parses, and reads
// them into a RunRequest; it may change a help text afterwards through
// CLI::App::get_option(name)->description(...).
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "pipeline/run_request.h"
#include "tools/cli/command_line.h"
#include "tools/cli/format_options.h"
#include "tools/cli/rule_options.h"
#include "tools/cli/run_options.h"

namespace apriori::tools::cli {

struct MiningArguments {
  std::string input;
  std::string support;
  OptionText design{"auto"};
  OptionText threads{"1"};
  OptionText output;
  bool verify = false;
  OptionText check;
  bool count = false;
  InputFormatArguments inputFormat;
  RuleArguments rules;
  std::string outputFormat = "text";
  bool csvRawNames = false;
  std::string target = "all";
  OptionText minSize;
  OptionText maxSize;
  bool times = false;
  OptionText transactions;
  OptionText items;
};

// Every option of apriori-mine, in the order its --help lists them.
void addMiningOptions(CLI::App& app, MiningArguments& arguments);

// The request the parsed arguments make, or a refusal (status 2 for values
// of the wrong form or options that do not go together, 1 for a thread
// count the system cannot run). `capThreadsHere` false: only the thread
// count's form is checked (processes on other nodes check their own cap).
Refusal readMiningOptions(const MiningArguments& arguments, const CommandLine& line,
                          const DesignChoice& designs, pipeline::RunRequest& request,
                          bool capThreadsHere = true);

// The value lists of --help and the messages, from their registries.
std::string outputFormatChoices();  // "text|csv|jsonl"

}  // namespace apriori::tools::cli
