// The short table printed on a terminal's standard error after a pass, so
// that the result can be read without opening "stats.csv". Example:
//
//   apriori-bench: data.txt, 60 transactions, 20 items, minimum support 6
//     threads     time (s)  speed-up  efficiency
//      serial     0.001234
//           2     0.004321     0.286       0.143
//   rows in /home/me/data/stats.csv
#pragma once

#include <string>
#include <vector>

namespace apriori::bench {

struct SweepRow {
  int nbThreads = 0;
  double seconds = 0.0;
  float speedUp = 0.0f;
  float efficacity = 0.0f;
};

struct PassFigures {
  std::string filename;
  int numTransactions = 0;
  int numItems = 0;
  int minSupport = 0;
  double serialSeconds = 0.0;
  std::vector<SweepRow> rows;
};

// The table, every line ending in a line feed; `statsLocation` is where the rows are.
std::string formatSummary(const PassFigures& pass, const std::string& statsLocation);

}  // namespace apriori::bench
