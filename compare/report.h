// The report of a comparison: the table for the terminal and the two CSV
// files, runs.csv (one row per timed run) and summary.csv (one row per design
// and thread count).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "compare/statistics.h"
#include "compare/sweep.h"

namespace apriori::compare {

inline constexpr const char* kRunsHeader =
    "design,threads,repetition,layoutSeconds,miningSeconds,itemsets";
inline constexpr const char* kSummaryHeader =
    "design,threads,medianSeconds,minSeconds,maxSeconds,layoutSeconds,speedUpOverSerial,"
    "speedUpOverOneThread,efficiency,spread";

// An empty field stands for a figure without its baseline.
void writeRunsCsv(std::ostream& out, const SweepResult& result);
void writeSummaryCsv(std::ostream& out, const std::vector<SummaryRow>& rows);

// The aligned table, one line per row, then one line per failed configuration.
std::string formatTable(const std::vector<SummaryRow>& rows, const SweepResult& result);

// One line naming the rows whose spread is above kSpreadWarning; empty when there are none.
std::string spreadWarning(const std::vector<SummaryRow>& rows);

// One line naming the rows whose efficiency is above kSuperlinearWarning; empty when there are
// none.
std::string superlinearWarning(const std::vector<SummaryRow>& rows);

// Seconds for the table: four significant digits, in s, ms or us.
std::string formatSeconds(double seconds);

}  // namespace apriori::compare
