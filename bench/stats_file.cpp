#include "bench/stats_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool reportFailure(const std::string& path, int error, std::ostream& err) {
  err << "apriori-bench: cannot write \"" << path
      << "\": " << (error != 0 ? std::strerror(error) : "write error") << '\n';
  return false;
}

// A row is only safe once the close has succeeded: a full disk often shows
// there and nowhere earlier.
bool finish(std::FILE* fp, int written, const std::string& path, std::ostream& err) {
  int error = 0;
  bool ok = written >= 0 && std::ferror(fp) == 0;
  if (!ok) error = errno;
  if (std::fclose(fp) != 0 && ok) {
    ok = false;
    error = errno;
  }
  return ok || reportFailure(path, error, err);
}

}  // namespace

bool writeStatsHeader(const std::string& path, std::ostream& err) {
  errno = 0;
  std::FILE* fp = std::fopen(path.c_str(), "w");
  if (fp == nullptr) return reportFailure(path, errno, err);
  const int written =
      std::fprintf(fp, "%s,%s,%s,%s,%s,%s,%s,%s\n", "nbThreads", "numTransactions", "numItems",
                   "minSupport", "executionTime", "speedUp", "efficacity", "realEfficacity");
  return finish(fp, written, path, err);
}

bool appendStatsRow(const std::string& path, int nbThreads, int numTransactions, int numItems,
                    int minSupport, float executionTime, float speedUp, float efficacity,
                    float realEfficacity, std::ostream& err) {
  errno = 0;
  std::FILE* fp = std::fopen(path.c_str(), "a");
  if (fp == nullptr) return reportFailure(path, errno, err);
  const int written =
      std::fprintf(fp, "%d,%d,%d,%d,%lf,%lf,%lf,%lf\n", nbThreads, numTransactions, numItems,
                   minSupport, static_cast<double>(executionTime), static_cast<double>(speedUp),
                   static_cast<double>(efficacity), static_cast<double>(realEfficacity));
  return finish(fp, written, path, err);
}

bool StatsLock::acquire(const std::string& path, std::ostream& err) {
  release();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return reportFailure(path, errno, err);
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    release();
    if (error != EWOULDBLOCK) return reportFailure(path, error, err);
    err << "apriori-bench: \"" << path
        << "\" is being written by another apriori-bench in this folder; wait until it has "
           "finished or run this one in another folder\n";
    return false;
  }
  struct stat info {};
  if (::fstat(fd_, &info) == 0 && info.st_size == 0 && !writeStatsHeader(path, err)) {
    release();
    return false;
  }
  return true;
}

void StatsLock::release() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor drops the lock
  fd_ = -1;
}
