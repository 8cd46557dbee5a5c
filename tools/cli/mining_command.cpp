/*
 * Fills in the default design's name before the options are added, so a command line without
 * --design still has one to read.
 */
#include "tools/cli/mining_command.h"

#include <utility>

#include "tools/cli/basic_options.h"

namespace apriori::tools::cli {

MiningCommand::MiningCommand(const std::string& about, const std::string& name,
                             DesignChoice designs)
    : designs_(std::move(designs)), app_(about, name) {
  arguments_.design.text = std::string(designs_.defaultName);
  addVersion(app_);
  addMiningOptions(app_, arguments_);
}

}  // namespace apriori::tools::cli
