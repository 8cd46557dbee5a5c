// One run of apriori-mine once its arguments are read: load, build the
// design's layout, mine, check, write; or check another tool's result.
#pragma once

#include <optional>
#include <string>

#include "mining/designs/design.h"
#include "mining/support_rule.h"
#include "tools/apriori_mine_input.h"

// The exit statuses the help documents.
enum MineExit : int {
  kExitOk = 0,
  kExitFailure = 1,     // unreadable input, failed write, refused threads, FAIL
  kExitBadSupport = 2,  // a support of the wrong form or out of range
};

struct MineRequest {
  std::string input;  // a path, or "-" for standard input
  SupportRequest support;
  StatedCounts stated;
  const Design* design = nullptr;
  int threads = 1;
  std::string output;  // "" for standard output
  bool verify = false;
  bool times = false;
  std::optional<std::string> check;  // an itemset file to check instead of mining
};

// Runs the request; messages go to standard error. Returns the exit status.
int runMine(const MineRequest& request);
