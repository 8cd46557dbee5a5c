/*
 * Small helpers for list texts, plus the shared --version and --output options. listed and joined
 * are near inverses: a name list is split into parts, and the parts are put together with another
 * separator. refuseEmptyOutput runs after parsing, since it needs to know whether the option was
 * typed.
 */
#include "tools/cli/basic_options.h"

#include "tools/cli/version.h"

namespace apriori::tools::cli {

std::vector<std::string> listed(std::string_view names) {
  std::vector<std::string> parts;
  while (!names.empty()) {
    const std::size_t comma = names.find(", ");
    parts.emplace_back(names.substr(0, comma));
    // The last name has no ", " after it, so the rest is dropped and the loop ends; "a, b" gives
    // "a", then "b".
    names.remove_prefix(comma == std::string_view::npos ? names.size() : comma + 2);
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : std::string(between)) + part;
  return text;
}

void addVersion(CLI::App& app) {
  app.set_version_flag("--version", app.get_name() + " " + std::string(kProjectVersion),
                       "print the program's name and version, then exit");
}

CLI::Option* addOutput(CLI::App& app, std::string& path, const std::string& help,
                       std::string_view valueName) {
  return app.add_option("-o,--output", path, help)->type_name(std::string(valueName));
}

Refusal refuseEmptyOutput(const CLI::Option& option, const std::string& path,
                          const CommandLine& line, std::string_view what,
                          std::string_view instead) {
  // An empty path is refused only when it was typed; an option left out passes.
  if (option.count() == 0 || !path.empty()) return {};
  return {line.spelling(option) + " needs a " + std::string(what) + " name (" +
              std::string(instead) + ")",
          console::kExitBadArguments};
}

}  // namespace apriori::tools::cli
