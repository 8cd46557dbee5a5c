// The options that say how a transaction file is read (--format,
// --separator, --header), shared by every tool that reads one through
// data/formats, with the same names, help and messages.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "data/formats/format_options.h"
#include "tools/cli/basic_options.h"
#include "tools/cli/command_line.h"

namespace apriori::tools::cli {

struct InputFormatArguments {
  std::string format = "numbers";
  std::string separator;
  bool header = false;
  CLI::Option* separatorOption = nullptr;  // set by addInputFormatOptions
};

void addInputFormatOptions(CLI::App& app, InputFormatArguments& arguments);

// The reading the arguments ask for, or a refusal (status 2).
Refusal readInputFormatOptions(const InputFormatArguments& arguments, const CommandLine& line,
                               data::formats::FormatOptions& options);

// "numbers (...), names (...), ...": the formats' registry, for help and messages.
std::string formatChoices();

}  // namespace apriori::tools::cli
