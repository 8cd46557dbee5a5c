#include "bench/stats_file.h"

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
