// "stats.csv": a header line and one row per parallel run of the latest pass.
// The file is opened and closed by every call, so each row is on disk before
// the next run starts.
#pragma once

#include <ostream>
#include <string>

// Creates or truncates the file to its header line. On failure prints one
// line naming the file and the reason on `err` and returns false.
bool writeStatsHeader(const std::string& path, std::ostream& err);

// Appends one row (integers, then four values with six decimals).
bool appendStatsRow(const std::string& path, int nbThreads, int numTransactions, int numItems,
                    int minSupport, float executionTime, float speedUp, float efficacity,
                    float realEfficacity, std::ostream& err);
