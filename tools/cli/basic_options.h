// The options of every tool that need nothing of the mining: --version and
// -o/--output, with their help texts and messages, and how a tool says that
// an option's value was refused.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "console/exit_status.h"
#include "tools/cli/command_line.h"

namespace apriori::tools::cli {

// One option value the tool refuses after parsing: one line (without the
// program's name) and the status to end with.
struct Refusal {
  std::string message;
  int status = console::kExitBadArguments;
  explicit operator bool() const { return !message.empty(); }
};

// "a, b, c" split at its commas (the registries' name lists), and parts
// joined again with `between`: value lists in help and messages.
std::vector<std::string> listed(std::string_view names);
std::string joined(const std::vector<std::string>& parts, std::string_view between);

// True when the option was given on the command line.
inline bool given(const CLI::Option* option) { return option != nullptr && option->count() > 0; }

// An option's text and the option itself, set when it is added: the one
// tells what the command line gave, the other whether and how it was spelt.
struct OptionText {
  std::string text;
  CLI::Option* option = nullptr;
};
inline bool given(const OptionText& value) { return given(value.option); }

// --version: "PROGRAM x.y.z" (the project's version) on standard output.
void addVersion(CLI::App& app);

// -o,--output VALUE. `help` says what is written there.
CLI::Option* addOutput(CLI::App& app, std::string& path, const std::string& help,
                       std::string_view valueName = "FILE");

// An -o given an empty name used to mean standard output (or the current
// folder) without a word. `what` is "file" or "folder"; `instead` says what
// to give instead, e.g. "- is standard output".
Refusal refuseEmptyOutput(const CLI::Option& option, const std::string& path,
                          const CommandLine& line, std::string_view what, std::string_view instead);

}  // namespace apriori::tools::cli
