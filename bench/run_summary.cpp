/*
 * Builds the summary table as one string, from the heading and the serial baseline through the
 * sweep rows to the place of the rows, and leaves the printing to the caller.
 */
#include "bench/run_summary.h"

#include <cstdio>

namespace apriori::bench {

namespace {

std::string formatted(const char* format, auto... values) {
  // snprintf cuts a line at 159 characters, so only numbers pass through here; the file name and
  // the location, which can be longer, are appended as strings.
  char line[160];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

}  // namespace

std::string formatSummary(const PassFigures& pass, const std::string& statsLocation) {
  std::string text = "apriori-bench: " + pass.filename + ", " +
                     std::to_string(pass.numTransactions) + " transactions, " +
                     std::to_string(pass.numItems) + " items, minimum support " +
                     std::to_string(pass.minSupport) + "\n";
  text += "  threads     time (s)  speed-up  efficiency\n";
  text += formatted("   serial %12.6f\n", pass.serialSeconds);
  for (const SweepRow& row : pass.rows) {
    text += formatted("  %7d %12.6f %9.3f %11.3f\n", row.nbThreads, row.seconds,
                      static_cast<double>(row.speedUp), static_cast<double>(row.efficacity));
  }
  if (pass.rows.empty()) text += "  no parallel run (max Threads was 2 or less)\n";
  text += "rows in " + statsLocation + "\n";
  return text;
}

}  // namespace apriori::bench
