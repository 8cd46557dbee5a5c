// The options every mining tool shares: -s/--support, -j/--threads,
// -d/--design and --times, with the one list of designs that every --help
// shows and the refusals of their values.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mining/designs/design.h"
#include "mining/support_rule.h"
#include "tools/cli/basic_options.h"

namespace apriori::tools::cli {

// -s,--support N|P%, required.
CLI::Option* addSupport(CLI::App& app, std::string& text);
// The support's form checked (its value needs the file); status 2 otherwise.
std::optional<mining::SupportRequest> readSupport(const std::string& text, Refusal& refusal);

// -j,--threads N. apriori-compare takes a list: its `help` and `valueName` say so.
CLI::Option* addThreads(CLI::App& app, std::string& text, const std::string& help,
                        std::string_view valueName = "N");
// A thread count this process can run. A count out of the system's range is
// refused with status 1 (as a run the system cannot do), text that is not a
// whole number with status 2; the message echoes the text as typed. With
// `capHere` false only the form and 1 to INT_MAX are checked here: apriori-mpi's
// processes agree on each node's cap later.
std::optional<int> readThreads(const CLI::Option& option, const std::string& text,
                               const CommandLine& line, Refusal& refusal, bool capHere = true);

// --times: where the time went, on standard error. `help` adds what is shown.
CLI::Option* addTimes(CLI::App& app, bool& on, const std::string& help);

// -d,--design NAME (a list in apriori-compare).
CLI::Option* addDesign(CLI::App& app, std::string& name, const std::string& help,
                       std::string_view valueName = "NAME");

// Which designs a tool offers, and how its --help lists them.
struct DesignChoice {
  std::function<bool(const mining::Design&)> offered = [](const mining::Design&) { return true; };
  bool withAuto = false;                  // "auto" picks one from the data
  std::string_view defaultName = "auto";  // marked "(default)"
  // Why a registered design that is not offered is refused.
  std::string_view notOffered = "is not offered by this tool";
};

// "Designs (--design NAME):" then one line a design, "  NAME   summary".
std::string designList(const DesignChoice& choice, std::string_view heading = "");

// The design named: null for "auto" (where offered); the refusal names the
// designs the tool offers.
const mining::Design* readDesign(const std::string& name, const DesignChoice& choice,
                                 Refusal& refusal);

}  // namespace apriori::tools::cli
