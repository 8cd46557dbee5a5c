// One run's arguments, as the user typed them and as CLI11 reads them. The
// older spellings of the shared options (--timings, --out, apriori-compare's
// -t) still work: they are rewritten to the current ones before parsing and
// appear nowhere in --help. Messages name an option the way it was typed.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace apriori::tools::cli {

// An older spelling and the one it now stands for.
struct Alias {
  std::string_view old;
  std::string_view current;
};

// The renames every tool accepts where it has the option.
inline constexpr Alias kRenamedOptions[] = {{"--timings", "--times"}, {"--out", "--output"}};

class CommandLine {
 public:
  // `argv[0]` is left out. kRenamedOptions apply, and a tool's own older
  // spellings besides.
  CommandLine(int argc, const char* const* argv, std::span<const Alias> ownAliases = {});

  // Parses into `app`. Nothing when the run goes on; otherwise the exit
  // status: 0 after --help or --version (printed to `out`), kExitBadArguments
  // after a refusal (one line "PROGRAM: why; see --help" to `err`).
  std::optional<int> parse(CLI::App& app, std::ostream& out, std::ostream& err) const;

  // The last name of `option` that the user typed (an alias as typed), or
  // its first long name when none was typed, e.g. "-j" or "--threads".
  std::string spelling(const CLI::Option& option) const;

  const std::vector<std::string>& typed() const { return typed_; }

 private:
  std::vector<std::string> typed_;
  std::vector<std::string> rewritten_;
  std::vector<Alias> aliases_;
};

}  // namespace apriori::tools::cli
