// A program that takes apriori-mine's options (tools/cli/mining_options.h):
// its command line, with --version and every mining option added, and the
// arguments they are read into. A tool adds its footer and help changes
// through app(), parses, then reads the request.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "pipeline/run_request.h"
#include "tools/cli/command_line.h"
#include "tools/cli/mining_options.h"
#include "tools/cli/run_options.h"

namespace apriori::tools::cli {

class MiningCommand {
 public:
  // `about` and `name` as CLI::App takes them; --design defaults to the
  // choice's default.
  MiningCommand(const std::string& about, const std::string& name, DesignChoice designs);
  MiningCommand(const MiningCommand&) = delete;
  MiningCommand& operator=(const MiningCommand&) = delete;

  CLI::App& app() { return app_; }
  const DesignChoice& designs() const { return designs_; }

  // After parsing: the request, or a refusal (readMiningOptions).
  Refusal read(const CommandLine& line, pipeline::RunRequest& request,
               bool capThreadsHere = true) const {
    return readMiningOptions(arguments_, line, designs_, request, capThreadsHere);
  }

 private:
  DesignChoice designs_;
  MiningArguments arguments_;  // the options write into it: it lives as long as app_
  CLI::App app_;
};

}  // namespace apriori::tools::cli
