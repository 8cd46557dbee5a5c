// "stats.csv": a header line and one row per parallel run of the latest pass.
// The file is opened and closed by every call, so each row is on disk before
// the next run starts. It is the program's own file, written in place through
// data/output_file.h: a symbolic link, a FIFO or anything else that is not a
// regular file is refused with a message, never followed or waited on.
#pragma once

#include <ostream>
#include <string>

namespace apriori::bench {

// Creates or truncates the file to its header line. On failure prints one
// line naming the file and the reason on `err` and returns false.
bool writeStatsHeader(const std::string& path, std::ostream& err);

// Appends one row (integers, then four values with six decimals).
bool appendStatsRow(const std::string& path, int nbThreads, int numTransactions, int numItems,
                    int minSupport, float executionTime, float speedUp, float efficacity,
                    float realEfficacity, std::ostream& err);

// An advisory lock (flock) on the file for one pass, so that two programs
// working in one folder cannot interleave their rows. Released on destruction.
class StatsLock {
 public:
  StatsLock() = default;
  ~StatsLock() { release(); }
  StatsLock(const StatsLock&) = delete;
  StatsLock& operator=(const StatsLock&) = delete;

  // Opens the file for writing without truncating it, so that the rows of
  // the last pass stay until this pass has something to replace them with;
  // a missing or empty file gets its header. Prints one line and returns
  // false when the file cannot be written or another process holds the lock.
  bool acquire(const std::string& path, std::ostream& err);
  void release();

 private:
  int fd_ = -1;
};

}  // namespace apriori::bench
