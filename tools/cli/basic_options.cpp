#include "tools/cli/basic_options.h"

#include "tools/cli/version.h"

namespace cli {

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
  if (option.count() == 0 || !path.empty()) return {};
  return {line.spelling(option) + " needs a " + std::string(what) + " name (" +
              std::string(instead) + ")",
          kExitBadArguments};
}

}  // namespace cli
