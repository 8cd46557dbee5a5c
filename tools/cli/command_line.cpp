/*
 * Keeps two copies of the arguments: the typed ones for messages and the rewritten ones for CLI11.
 * The constructor fills both in step, parse reads only the rewritten copy, and spelling searches
 * the typed one. Both the rewriting and the search rest on spells to tell which option an argument
 * names.
 */
#include "tools/cli/command_line.h"

#include <algorithm>
#include <ostream>

#include "console/exit_status.h"

namespace apriori::tools::cli {
namespace {

// "--name" or "--name=value" or, for a short name, "-n" or "-nVALUE".
bool spells(std::string_view arg, std::string_view name) {
  if (arg.substr(0, name.size()) != name) return false;
  if (arg.size() == name.size()) return true;
  // A long name must end at '=', so "--output" is not taken for the older "--out"; after a short
  // name the rest is its value, as in "-j4".
  const bool isLong = name.size() > 2 && name[1] == '-';
  return isLong ? arg[name.size()] == '=' : true;
}

}  // namespace

CommandLine::CommandLine(int argc, const char* const* argv, std::span<const Alias> ownAliases)
    : aliases_(std::begin(kRenamedOptions), std::end(kRenamedOptions)) {
  // Only the views are copied, so the text of ownAliases must outlive this object.
  aliases_.insert(aliases_.end(), ownAliases.begin(), ownAliases.end());
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    typed_.push_back(arg);
    std::string read = arg;
    if (arg == "--") optionsEnded = true;
    for (const Alias& alias : aliases_) {
      if (optionsEnded || !spells(arg, alias.old)) continue;
      // Whatever follows the old name is kept: "--out=x" becomes "--output=x". The first alias
      // that matches wins, and nothing after "--" is rewritten.
      read = std::string(alias.current) + arg.substr(alias.old.size());
      break;
    }
    rewritten_.push_back(read);
  }
}

std::optional<int> CommandLine::parse(CLI::App& app, std::ostream& out, std::ostream& err) const {
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(rewritten_.rbegin(), rewritten_.rend());
  // The help and version exceptions derive from ParseError in CLI11, so their handlers must come
  // before it, or --help would end as a refusal.
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return console::kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return console::kExitOk;
  } catch (const CLI::CallForVersion& version) {
    out << version.what() << '\n';
    return console::kExitOk;
  } catch (const CLI::ParseError& error) {
    err << app.get_name() << ": " << error.what() << "; see " << app.get_name() << " --help\n";
    return console::kExitBadArguments;
  }
  return std::nullopt;
}

std::string CommandLine::spelling(const CLI::Option& option) const {
  std::vector<std::string> names;
  for (const std::string& name : option.get_snames()) names.push_back("-" + name);
  for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
  for (const Alias& alias : aliases_) {
    if (std::find(names.begin(), names.end(), alias.current) != names.end()) {
      names.emplace_back(alias.old);
    }
  }
  // Searched from the end, so the last spelling typed is the one reported.
  for (auto arg = typed_.rbegin(); arg != typed_.rend(); ++arg) {
    if (*arg == "--") continue;
    for (const std::string& name : names) {
      if (spells(*arg, name)) return name;
    }
  }
  if (!option.get_lnames().empty()) return "--" + option.get_lnames().front();
  return names.empty() ? option.get_name() : names.front();
}

}  // namespace apriori::tools::cli
