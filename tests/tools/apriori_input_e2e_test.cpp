// The input as the real programs meet it: compressed files (by their bytes,
// from a file or standard input) mined like the plain file by apriori-mine,
// apriori-compare and the console benchmark (whose dialogue stays byte for
// byte the same); a file truncated while a running apriori-mine reads it;
// a fault deep in a large file read on several threads; and the line and
// item named when a file goes beyond the stated counts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/data/formats/compress_test_support.h"
#include "tests/tools/apriori_mine_fixture.h"

namespace apriori_mine_test {
namespace {

using compress_test::gzip;
using compress_test::zstd;

const std::string kCompare = APRIORI_BIN_DIR "/apriori-compare";
const std::string kBench = APRIORI_BIN_DIR "/apriori-bench";

class Input : public AprioriMine {};

TEST_F(Input, CompressedFilesMineLikeThePlainFileFromAFileAndFromStandardInput) {
  const std::string plain = readFile(dir / writeBaskets("plain.txt", 3000, 7));
  writeFile(dir / "data.bin", gzip(plain));
  writeFile(dir / "data.txt", zstd(plain));
  const RunResult expected = run({"plain.txt", "--support", "3%"});
  ASSERT_TRUE(exitedWith(expected, 0));
  ASSERT_NE(expected.stdoutText, "");
  for (const char* file : {"data.bin", "data.txt"}) {
    for (const char* threads : {"1", "4"}) {
      const RunResult result = run({file, "--support", "3%", "--threads", threads});
      EXPECT_TRUE(exitedWith(result, 0)) << file;
      EXPECT_EQ(result.stdoutText, expected.stdoutText) << file << " on " << threads;
    }
  }
  const RunResult piped = run({"-", "--support", "3%"}, gzip(plain));
  EXPECT_TRUE(exitedWith(piped, 0));
  EXPECT_EQ(piped.stdoutText, expected.stdoutText);
}

TEST_F(Input, ACompressedFileCutShortFailsWithOneLine) {
  const std::string plain = readFile(dir / writeBaskets("plain.txt", 3000, 8));
  const std::string packed = gzip(plain);
  writeFile(dir / "cut.gz", packed.substr(0, packed.size() / 2));
  const RunResult result = run({"cut.gz", "--support", "3%", "--threads", "4"});
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_TRUE(oneOwnLine(result.stderrText));
  EXPECT_NE(result.stderrText.find(
                "cannot read the file: the gzip data ends before its end (the file is cut short)"),
            std::string::npos)
      << result.stderrText;
  EXPECT_EQ(result.stdoutText, "");
}

// apriori-compare loads through the same reader.
TEST_F(Input, CompareMinesACompressedFileLikeThePlainOne) {
  const std::string plain = readFile(dir / writeBaskets("plain.txt", 2000, 9));
  writeFile(dir / "packed", zstd(plain));
  const auto itemsetsLine = [this](const std::string& file, const std::string& out) {
    const RunResult result = test_support::runProgram(
        kCompare, {file, "-s", "4%", "-d", "vertical", "-t", "1", "-r", "1", "-o", out}, "",
        dir.path());
    EXPECT_TRUE(exitedWith(result, 0));
    const std::size_t end = result.stdoutText.find(" frequent itemsets in every run");
    const std::size_t start = result.stdoutText.rfind('\n', end);
    return end == std::string::npos ? std::string("none")
                                    : result.stdoutText.substr(start + 1, end - start - 1);
  };
  const std::string expected = itemsetsLine("plain.txt", "a");
  EXPECT_NE(expected, "none");
  EXPECT_EQ(itemsetsLine("packed", "b"), expected);
}

// The benchmark's file question takes a compressed file as well: the same
// dialogue, byte for byte, and the same rows but for their timings.
TEST_F(Input, TheBenchmarkReadsACompressedFileWithTheSameDialogue) {
  const std::string plain = readFile(dir / writeBaskets("plain.txt", 300, 10));
  std::filesystem::create_directory(dir / "one");
  std::filesystem::create_directory(dir / "two");
  writeFile(dir / "one" / "data", plain);
  writeFile(dir / "two" / "data", gzip(plain));
  const std::string answers = "data\n300\n60\n4\n%5\nn\n";
  const RunResult one = test_support::runProgram(kBench, {}, answers, dir / "one");
  const RunResult two = test_support::runProgram(kBench, {}, answers, dir / "two");
  ASSERT_TRUE(exitedWith(one, 0));
  ASSERT_TRUE(exitedWith(two, 0));
  EXPECT_EQ(two.stdoutText, one.stdoutText);
  EXPECT_EQ(two.stderrText, one.stderrText);
  const auto counts = [](const std::string& stats) {
    std::string kept;
    std::istringstream in(stats);
    for (std::string line; std::getline(in, line);) {
      std::size_t comma = 0;
      for (int field = 0; field < 4 && comma != std::string::npos; ++field) {
        comma = line.find(',', comma + 1);
      }
      kept += line.substr(0, comma) + '\n';
    }
    return kept;
  };
  const std::string rows = counts(readFile(dir / "one" / "stats.csv"));
  EXPECT_EQ(rows, "nbThreads,numTransactions,numItems,minSupport\n2,300,60,15\n3,300,60,15\n");
  EXPECT_EQ(counts(readFile(dir / "two" / "stats.csv")), rows);
}

// Where the file is read in order: its offset in /proc, -1 when it is not open.
long long readOffset(pid_t pid, const std::filesystem::path& file) {
  std::error_code ignored;
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, ignored)) {
    if (std::filesystem::read_symlink(entry.path(), ignored) != file) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" +
                       entry.path().filename().string());
    std::string key;
    long long pos = -1;
    if (info >> key >> pos && key == "pos:") return pos;
  }
  return -1;
}

// A real apriori-mine, stopped while it is part way through a large file
// (its offset in the file shows it is), the file truncated to 1 MB, the
// program let go on: it fails with status 1 and says why, where it used to
// mine the first megabyte and a line cut in two.
TEST_F(Input, AFileTruncatedWhileARunReadsItFailsWithStatusOne) {
  std::string text;
  while (text.size() < (std::size_t{96} << 20)) text += "1 2 3 4 5 6 7 8 9 10 11 12 13 14\n";
  writeFile(dir / "big.txt", text);
  const std::filesystem::path file = std::filesystem::canonical(dir / "big.txt");
  for (int attempt = 0; attempt < 3; ++attempt) {
    ASSERT_EQ(::truncate(file.c_str(), 0), 0);
    writeFile(file, text);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const std::string err = (dir / "err.txt").string();
      if (freopen("/dev/null", "w", stdout) == nullptr ||
          freopen(err.c_str(), "w", stderr) == nullptr) {
        _exit(126);
      }
      execl(kProgram.c_str(), kProgram.c_str(), file.c_str(), "--support", "50%", "--count",
            "--threads", "1", static_cast<char*>(nullptr));
      _exit(127);
    }
    bool truncated = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!truncated && std::chrono::steady_clock::now() < deadline) {
      const long long pos = readOffset(pid, file);
      if (pos > 0 && pos < static_cast<long long>(text.size())) {
        ASSERT_EQ(kill(pid, SIGSTOP), 0);
        // Stopped, it stands where it is: truncate only if it has not read it all.
        const long long stopped = readOffset(pid, file);
        if (stopped > 0 && stopped < static_cast<long long>(text.size())) {
          ASSERT_EQ(::truncate(file.c_str(), 1 << 20), 0);
          truncated = true;
        }
        kill(pid, SIGCONT);
        if (!truncated) break;
      }
      if (pos == static_cast<long long>(text.size())) break;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (!truncated) continue;  // it read the file too fast to be caught: again
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = readFile(dir / "err.txt");
    EXPECT_TRUE(oneOwnLine(err));
    EXPECT_NE(err.find(file.string() + ": the file changed while it was read (" +
                       std::to_string(text.size()) +
                       " bytes when it was opened, 1048576 bytes "
                       "after it was read)"),
              std::string::npos)
        << err;
    return;
  }
  GTEST_SKIP() << "the run never stood part way through the file when it was looked at";
}

// A large file read on several threads (it is above the size from which
// they start on their own): a fault deep in it is told as on one thread.
TEST_F(Input, AFaultDeepInALargeFileIsToldAsOnOneThread) {
  std::string text;
  for (int line = 1; line <= 400000; ++line) {
    text += line == 333333 ? "1 2 3 4 x5 6\n" : "1 2 3 4 5 6 7 8 9 10\n";
  }
  writeFile(dir / "big.txt", text);
  const std::string message =
      "apriori-mine: big.txt:333333:9: 'x5' is not an item number; for item names use --format "
      "names\n";
  for (const char* threads : {"1", "4"}) {
    const RunResult result = run({"big.txt", "--support", "2", "--count", "--threads", threads});
    EXPECT_TRUE(exitedWith(result, 1));
    EXPECT_EQ(result.stderrText, message) << threads << " threads";
  }
}

struct StatedRun {
  const char* name;
  std::string input;
  std::vector<std::string> args;
  std::string message;  // all of standard error
};

void PrintTo(const StatedRun& run, std::ostream* out) { *out << run.name; }

class StatedCounts : public AprioriMine, public testing::WithParamInterface<StatedRun> {};

TEST_P(StatedCounts, NameTheFilesLineAndTheItemBeyond) {
  const StatedRun& c = GetParam();
  writeFile(dir / "in.txt", c.input);
  std::vector<std::string> args{"in.txt", "--support", "1"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const RunResult result = run(args);
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_EQ(result.stderrText, c.message);
  EXPECT_EQ(result.stdoutText, "");
}

INSTANTIATE_TEST_SUITE_P(
    Input, StatedCounts,
    testing::Values(
        // The second row stands on line 3, below the header.
        StatedRun{"OnehotTransactions",
                  "a,b,c\n1,0,1\n0,1,1\n1,1,1\n",
                  {"--format", "onehot", "--transactions", "1"},
                  "apriori-mine: in.txt:3: line 3 holds item b but the stated number of "
                  "transactions is 1\n"},
        StatedRun{"OnehotTransactionsAfterBlankLines",
                  "a,b\n\n1,0\n\n\n0,1\n",
                  {"--format", "onehot", "--transactions", "1"},
                  "apriori-mine: in.txt:6: line 6 holds item b but the stated number of "
                  "transactions is 1\n"},
        // The second transaction, t2, first stands on line 5.
        StatedRun{"TidItemTransactions",
                  "t1 a\n\nt1 b\n\nt2 c\nt2 a\n",
                  {"--format", "tid-item", "--transactions", "1"},
                  "apriori-mine: in.txt:5: line 5 holds item c but the stated number of "
                  "transactions is 1\n"},
        StatedRun{"NamesItems",
                  "diapers wipes beer\nbeer rice\n",
                  {"--format", "names", "--items", "1"},
                  "apriori-mine: in.txt:1:9: item 'wipes' makes 2 distinct items, more than the "
                  "stated number of items 1\n"},
        StatedRun{"NamesItemsOnALaterLine",
                  "b a\na b\nb c\n",
                  {"--format", "names", "--items", "2"},
                  "apriori-mine: in.txt:3:3: item 'c' makes 3 distinct items, more than the "
                  "stated number of items 2\n"},
        StatedRun{"NamesOfDigitsAreNamesNotNumbers",
                  "7 9\n9\n",
                  {"--format", "names", "--items", "1"},
                  "apriori-mine: in.txt:1:3: item '9' makes 2 distinct items, more than the "
                  "stated number of items 1\n"},
        StatedRun{"OnehotItemsAreItsColumns",
                  "a,b,c\n1,0,0\n",
                  {"--format", "onehot", "--items", "2"},
                  "apriori-mine: in.txt:1:5: item 'c' makes 3 distinct items, more than the "
                  "stated number of items 2\n"},
        StatedRun{"TidItemItems",
                  "t1 a\nt2 a\nt2 b\n",
                  {"--format", "tid-item", "--items", "1"},
                  "apriori-mine: in.txt:3:4: item 'b' makes 2 distinct items, more than the "
                  "stated number of items 1\n"}),
    [](const testing::TestParamInfo<StatedRun>& info) { return std::string(info.param.name); });

// As many distinct items as stated, or more stated, mine as usual.
TEST_F(Input, NamedItemsWithinTheStatedCountMine) {
  writeFile(dir / "in.txt", "a b\nb c\n");
  const RunResult result =
      run({"in.txt", "--support", "2", "--format", "names", "--items", "3", "--transactions", "2"});
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(result.stdoutText, "b (2)\n");
}

}  // namespace
}  // namespace apriori_mine_test
