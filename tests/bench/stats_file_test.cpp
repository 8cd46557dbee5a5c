// "stats.csv" written on disk in a temporary folder: exact bytes of the
// header and rows, truncation, and paths that cannot be written.
#include "bench/stats_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <sstream>
#include <string>

#include "tests/support/test_support.h"

using namespace apriori::bench;

namespace {

using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;

const std::string kHeader =
    "nbThreads,numTransactions,numItems,minSupport,executionTime,speedUp,efficacity,"
    "realEfficacity\n";

// The ratios at the precisions the thread sweep uses: the speed-up divided in
// double and narrowed, the two efficiencies divided in single precision.
struct Ratios {
  float executionTime, speedUp, efficacity, realEfficacity;
};
Ratios ratiosOf(double serialTime, double parallelTime, int nbThreads) {
  const auto speedUp = static_cast<float>(serialTime / parallelTime);
  return {static_cast<float>(parallelTime), speedUp, speedUp / static_cast<float>(nbThreads),
          speedUp / 4.0f};
}

TEST(StatsFile, WorkedExampleByteForByte) {
  TempDir dir;
  const std::string path = (dir / "stats.csv").string();
  std::ostringstream err;
  ASSERT_TRUE(writeStatsHeader(path, err));
  for (const int nbThreads : {2, 3}) {
    const Ratios r = ratiosOf(0.5, 0.3, nbThreads);
    ASSERT_TRUE(appendStatsRow(path, nbThreads, 1000, 20, 100, r.executionTime, r.speedUp,
                               r.efficacity, r.realEfficacity, err));
  }
  EXPECT_EQ(readFile(path), kHeader +
                                "2,1000,20,100,0.300000,1.666667,0.833333,0.416667\n"
                                "3,1000,20,100,0.300000,1.666667,0.555556,0.416667\n");
  EXPECT_EQ(err.str(), "");
}

TEST(StatsFile, WithFourThreadsBothEfficienciesAgree) {
  TempDir dir;
  const std::string path = (dir / "stats.csv").string();
  std::ostringstream err;
  const Ratios r = ratiosOf(0.5, 0.3, 4);
  ASSERT_TRUE(appendStatsRow(path, 4, 1000, 20, 100, r.executionTime, r.speedUp, r.efficacity,
                             r.realEfficacity, err));
  EXPECT_EQ(readFile(path), "4,1000,20,100,0.300000,1.666667,0.416667,0.416667\n");
}

struct FixedCase {
  float value;
  std::string written;
};

// Six decimals in fixed notation whatever the magnitude: never an exponent.
TEST(StatsFile, ValuesInFixedNotation) {
  const FixedCase cases[] = {
      {12.5f, "12.500000"},
      {4e-7f, "0.000000"},
      {1e-30f, "0.000000"},
      {6e-7f, "0.000001"},
      {0.0f, "0.000000"},
      {1e10f, "10000000000.000000"},
      {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440.000000"},
  };
  for (const FixedCase& c : cases) {
    SCOPED_TRACE(c.written);
    TempDir dir;
    const std::string path = (dir / "stats.csv").string();
    std::ostringstream err;
    ASSERT_TRUE(appendStatsRow(path, 2, 1000, 20, 100, c.value, c.value, c.value, c.value, err));
    const std::string v = c.written;
    EXPECT_EQ(readFile(path), "2,1000,20,100," + v + "," + v + "," + v + "," + v + "\n");
  }
}

TEST(StatsFile, IntegersAreSignedDecimalsWithoutBlanks) {
  TempDir dir;
  const std::string path = (dir / "stats.csv").string();
  std::ostringstream err;
  ASSERT_TRUE(
      appendStatsRow(path, -3, 2147483647, 0, -2147483647 - 1, 1.0f, 2.0f, 0.5f, 0.25f, err));
  EXPECT_EQ(readFile(path), "-3,2147483647,0,-2147483648,1.000000,2.000000,0.500000,0.250000\n");
}

TEST(StatsFile, HeaderTruncatesAnExistingFile) {
  TempDir dir;
  const std::string path = (dir / "stats.csv").string();
  writeFile(path, kHeader + "2,1000,20,100,0.300000,1.666667,0.833333,0.416667\n" +
                      std::string(10000, 'x'));
  std::ostringstream err;
  ASSERT_TRUE(writeStatsHeader(path, err));
  EXPECT_EQ(readFile(path), kHeader);
  EXPECT_EQ(err.str(), "");
}

TEST(StatsFile, RowsAppendAfterExistingRowsAndCreateAMissingFileWithoutHeader) {
  TempDir dir;
  const std::string path = (dir / "stats.csv").string();
  std::ostringstream err;
  ASSERT_TRUE(appendStatsRow(path, 2, 10, 5, 1, 0.5f, 1.0f, 0.5f, 0.25f, err));
  ASSERT_TRUE(appendStatsRow(path, 3, 10, 5, 1, 0.25f, 2.0f, 0.5f, 0.5f, err));
  EXPECT_EQ(readFile(path),
            "2,10,5,1,0.500000,1.000000,0.500000,0.250000\n"
            "3,10,5,1,0.250000,2.000000,0.500000,0.500000\n");
}

struct UnwritableCase {
  std::string name;
  std::string reason;  // the system's words for it
};

// Each writer refuses with exactly one line naming the file and the reason.
// The tests run as root, so permissions cannot stop them: use paths that no
// one can write instead. stats.csv is the program's own file: a device, a
// FIFO or a link in its place is refused, never opened or followed.
TEST(StatsFile, UnwritablePathGivesOneLineNamingFileAndReason) {
  TempDir dir;
  std::filesystem::create_directory(dir / "stats.csv");
  writeFile(dir / "target.csv", "precious\n");
  std::filesystem::create_symlink("target.csv", dir / "link.csv");
  std::filesystem::create_symlink("nowhere.csv", dir / "dangling.csv");
  ASSERT_EQ(mkfifo((dir / "fifo.csv").c_str(), 0600), 0);
  const UnwritableCase cases[] = {
      {(dir / "missing" / "stats.csv").string(), "No such file or directory"},
      {(dir / "stats.csv").string(), "it is a folder, not a regular file"},
      {"/dev/full", "it is a character device, not a regular file"},
      {"/proc/version", ""},
      {(dir / "link.csv").string(), "it is a symbolic link"},
      {(dir / "dangling.csv").string(), "it is a symbolic link"},
      {(dir / "fifo.csv").string(), "it is a FIFO (named pipe), not a regular file"},
  };
  for (const UnwritableCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool header : {true, false}) {
      std::ostringstream err;
      const bool ok = header
                          ? writeStatsHeader(c.name, err)
                          : appendStatsRow(c.name, 2, 1000, 20, 100, 0.3f, 1.6f, 0.8f, 0.4f, err);
      EXPECT_FALSE(ok);
      const std::string line = err.str();
      ASSERT_FALSE(line.empty());
      EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
      EXPECT_NE(line.find('"' + c.name + '"'), std::string::npos) << line;
      EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "stats.csv"));
  EXPECT_EQ(readFile(dir / "target.csv"), "precious\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere.csv"));
}

// A disk that fills up while a row is written: the row is reported as not
// written. A file size limit stands in for the full disk (in a child, with
// SIGXFSZ ignored so that the write fails with EFBIG instead).
TEST(StatsFile, AWriteThatFailsOnTheWayIsReported) {
  TempDir dir;
  const std::string path = (dir / "stats.csv").string();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{40, 40};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::ostringstream err;
    const bool header = writeStatsHeader(path, err);
    const std::string text = err.str();
    if (write(fds[1], text.data(), text.size()) < 0) _exit(3);
    _exit(header ? 4 : 0);
  }
  close(fds[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "4: the cut header was taken as written";
  EXPECT_EQ(message, "apriori-bench: cannot write \"" + path + "\": File too large\n");
}

// ---- the lock of a pass ----

TEST(StatsLock, GivesAMissingOrEmptyFileItsHeaderAndLeavesRowsAlone) {
  TempDir dir;
  const std::string path = (dir / "stats.csv").string();
  std::ostringstream err;
  {
    StatsLock lock;
    ASSERT_TRUE(lock.acquire(path, err)) << err.str();
  }
  EXPECT_EQ(readFile(path), kHeader);
  writeFile(path, "");
  {
    StatsLock lock;
    ASSERT_TRUE(lock.acquire(path, err)) << err.str();
  }
  EXPECT_EQ(readFile(path), kHeader);
  const std::string rows = kHeader + "2,10,5,1,0.500000,1.000000,0.500000,0.250000\n";
  writeFile(path, rows);
  {
    StatsLock lock;
    ASSERT_TRUE(lock.acquire(path, err)) << err.str();
  }
  EXPECT_EQ(readFile(path), rows);
  EXPECT_EQ(err.str(), "");
}

// flock locks belong to an open file, so a second lock in the same process
// is refused just as another process's would be; released, it can be taken.
TEST(StatsLock, OnlyOneHolderAtATime) {
  TempDir dir;
  const std::string path = (dir / "stats.csv").string();
  std::ostringstream err;
  StatsLock first;
  ASSERT_TRUE(first.acquire(path, err));
  StatsLock second;
  EXPECT_FALSE(second.acquire(path, err));
  EXPECT_NE(err.str().find("another apriori-bench"), std::string::npos) << err.str();
  first.release();
  std::ostringstream quiet;
  EXPECT_TRUE(second.acquire(path, quiet)) << quiet.str();
}

TEST(StatsLock, AFolderIsReportedByName) {
  TempDir dir;
  std::filesystem::create_directory(dir / "stats.csv");
  std::ostringstream err;
  StatsLock lock;
  EXPECT_FALSE(lock.acquire((dir / "stats.csv").string(), err));
  EXPECT_NE(err.str().find("stats.csv"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("it is a folder"), std::string::npos) << err.str();
}

// The lock opens the file before the first question: a FIFO there must not
// make it wait for a reader, nor a link make it create or take the target.
TEST(StatsLock, AFifoOrALinkIsRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo.csv").c_str(), 0600), 0);
  std::filesystem::create_symlink("nowhere.csv", dir / "dangling.csv");
  for (const char* name : {"fifo.csv", "dangling.csv"}) {
    SCOPED_TRACE(name);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(20);  // a lock that waits on the FIFO fails the test instead of hanging it
      std::ostringstream err;
      StatsLock lock;
      _exit(lock.acquire((dir / name).string(), err) ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere.csv"));
}

}  // namespace
