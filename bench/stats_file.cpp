/*
 * Writes a CSV of benchmark rows and holds an advisory lock on it. The header write truncates the
 * file and a row write adds to its end; both go through one helper that opens, writes and commits
 * within the call. StatsLock keeps a descriptor of its own, so the writers open the same path
 * again while the lock is held. Failures are printed on the caller's stream and come back as
 * false.
 */
#include "bench/stats_file.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "data/output_file.h"

namespace apriori::bench {

namespace {

// The column order must match the argument order in appendStatsRow.
constexpr std::string_view kStatsHeader =
    "nbThreads,numTransactions,numItems,minSupport,executionTime,speedUp,efficacity,"
    "realEfficacity\n";

bool reportFailure(const std::string& path, const std::string& reason, std::ostream& err) {
  err << "apriori-bench: cannot write \"" << path << "\": " << reason << '\n';
  return false;
}

// The file is opened and closed for every write, so each row is on disk
// before the next run starts; a full disk often shows only at the close,
// which the commit checks.
bool writeInPlace(const std::string& path, data::InPlace how, std::string_view bytes,
                  std::ostream& err) {
  data::OutputFile file;
  std::string error;
  if (!file.openInPlace(path, how, error)) return reportFailure(path, file.reason(), err);
  file.write(bytes);
  if (!file.commit(error)) return reportFailure(path, file.reason(), err);
  return true;
}

}  // namespace

bool writeStatsHeader(const std::string& path, std::ostream& err) {
  return writeInPlace(path, data::InPlace::kTruncate, kStatsHeader, err);
}

bool appendStatsRow(const std::string& path, int nbThreads, int numTransactions, int numItems,
                    int minSupport, float executionTime, float speedUp, float efficacity,
                    float realEfficacity, std::ostream& err) {
  // Runs twice, first without a buffer to learn the length, then to fill the row, so both passes
  // format the same arguments.
  const auto format = [&](char* buffer, std::size_t size) {
    return std::snprintf(buffer, size, "%d,%d,%d,%d,%lf,%lf,%lf,%lf\n", nbThreads, numTransactions,
                         numItems, minSupport, static_cast<double>(executionTime),
                         static_cast<double>(speedUp), static_cast<double>(efficacity),
                         static_cast<double>(realEfficacity));
  };
  // The largest float in fixed notation has 39 digits before the point.
  std::string row(static_cast<std::size_t>(format(nullptr, 0)) + 1, '\0');
  // snprintf also writes a terminating null, hence the extra byte above; its result leaves that
  // byte out, so a 60-character line is sized 61 and cut back to 60.
  row.resize(static_cast<std::size_t>(format(row.data(), row.size())));
  return writeInPlace(path, data::InPlace::kAppend, row, err);
}

bool StatsLock::acquire(const std::string& path, std::ostream& err) {
  release();
  std::string reason;
  int code = 0;
  fd_ = data::openProgramFile(path, O_CREAT, reason, code);
  if (fd_ < 0) return reportFailure(path, reason, err);
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because the close inside release may overwrite errno.
    const int error = errno;
    release();
    if (error != EWOULDBLOCK) return reportFailure(path, std::strerror(error), err);
    err << "apriori-bench: \"" << path
        << "\" is being written by another apriori-bench in this folder; wait until it has "
           "finished or run this one in another folder\n";
    return false;
  }
  struct stat info {};
  // Looked at only once the lock is held; a file that already has content keeps its rows.
  if (::fstat(fd_, &info) == 0 && info.st_size == 0 && !writeStatsHeader(path, err)) {
    release();
    return false;
  }
  return true;
}

void StatsLock::release() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor drops the lock
  // Turns a repeated release into a no-op; a stale number could by then belong to another open
  // file.
  fd_ = -1;
}

}  // namespace apriori::bench
