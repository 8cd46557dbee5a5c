// Where the time of a run went, each phase by the one clock (slowest process).
#pragma once

#include <cstddef>

namespace apriori::pipeline {

struct RunTimes {
  double load = 0;
  double layout = 0;
  std::size_t layoutBytes = 0;
  double mining = 0;
  double verification = -1;  // not run
  double write = 0;
};

}  // namespace apriori::pipeline
