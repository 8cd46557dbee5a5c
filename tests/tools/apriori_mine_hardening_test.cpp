// End-to-end tests of apriori-mine on hostile or careless input: each ends
// with one clear line and exit status 1 (never a signal or an escaped
// exception), or is read as it should be (standard input, a pipe, a FIFO).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "mining/designs/design.h"
#include "tests/tools/apriori_mine_fixture.h"

using namespace apriori::mining;

namespace apriori_mine_test {
namespace {

struct Refusal {
  const char* name;
  const char* script;   // run by bash in the folder; $MINE is the program
  const char* message;  // part of the one line on standard error
};

std::ostream& operator<<(std::ostream& out, const Refusal& r) { return out << r.name; }

class Refused : public AprioriMine, public testing::WithParamInterface<Refusal> {};

TEST_P(Refused, WithOneLineAndExitOne) {
  if (kSanitized && std::string(GetParam().script).find("ulimit -v") != std::string::npos) {
    GTEST_SKIP() << "a sanitizer build cannot start under an address-space limit";
  }
  writeFile(dir / "beyond.txt", "1 2\n2147483648\n");
  // 20,000 rows holding 60,001 distinct items: a byte matrix of 1.2 GB
  // (every item occurs, so numbering the items densely cannot shrink it).
  std::string rows;
  for (int t = 0; t < 20000; ++t) {
    rows += "0 " + std::to_string(20000 + t) + " " + std::to_string(40000 + t) + " " +
            std::to_string(60000 + t) + "\n";
  }
  writeFile(dir / "broad.txt", rows);
  const RunResult result = shell(GetParam().script);
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_TRUE(oneOwnLine(result.stderrText));
  EXPECT_NE(result.stderrText.find(GetParam().message), std::string::npos) << result.stderrText;
  EXPECT_EQ(result.stdoutText, "");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Refused,
    testing::Values(
        Refusal{"ItemBeyondTheLargest", "exec \"$MINE\" beyond.txt --support 1",
                "beyond.txt:2:1: item 2147483648 is too large (the largest item number is "
                "2147483647)"},
        Refusal{"ReadError", "exec \"$MINE\" /proc/self/mem --support 1", "/proc/self/mem"},
        Refusal{"DeviceFile", "exec \"$MINE\" /dev/zero --support 1", "character device"},
        Refusal{"DeviceOnStandardInput", "exec \"$MINE\" - --support 1 </dev/zero",
                "standard input: cannot read transactions from a device"},
        Refusal{"ClosedStandardInput", "exec \"$MINE\" - --support 1 <&-",
                "standard input: cannot read transactions: it is closed"},
        Refusal{"HundredThousandThreads", "exec \"$MINE\" ex.txt --support 1 --threads 100000",
                "--threads 100000: the thread count must be from 1 to"},
        // A system that allows few threads per user: a thousand are refused
        // before any runtime tries to start them.
        Refusal{"ThousandThreadsBeyondTheUserLimit",
                "ulimit -u 64 && exec \"$MINE\" ex.txt --support 1 --threads 1000",
                "--threads 1000: the thread count must be from 1 to"},
        // The byte matrix does not fit in the address space given.
        Refusal{"ByteMatrixBeyondMemory",
                "ulimit -v 1000000 && exec \"$MINE\" broad.txt --support 2 --design serial",
                "not enough memory"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The largest item number a file may hold costs no design memory: items far
// apart are renumbered for mining and written with their own numbers.
TEST_F(AprioriMine, TheLargestItemNumberIsMinedInLittleMemoryByEveryDesign) {
  writeFile(dir / "wide.txt", "0 2147483646\n2147483646 5\n5 0 2147483646\n");
  for (const Design& design : allDesigns()) {
    const RunResult result = shell(memoryLimit() + "exec \"$MINE\" wide.txt --support 2 -d " +
                                   std::string(design.name) + " -j 2 --verify");
    EXPECT_TRUE(exitedWith(result, 0)) << design.name;
    EXPECT_EQ(result.stdoutText,
              "0 (2)\n5 (2)\n2147483646 (3)\n0 2147483646 (2)\n5 2147483646 (2)\n")
        << design.name;
    EXPECT_EQ(result.stderrText.rfind("PASS: ", 0), 0u) << result.stderrText;
  }
}

// Another tool's itemsets on such a file are checked on the renumbered items
// too, with the same verdicts as on the original numbers, which name them.
struct WideCheck {
  const char* name;
  const char* itemsets;
  int exitCode;
  const char* message;  // part of standard error
};

std::ostream& operator<<(std::ostream& out, const WideCheck& c) { return out << c.name; }

class WideCheckRun : public AprioriMine, public testing::WithParamInterface<WideCheck> {};

TEST_P(WideCheckRun, GivesTheVerdictOfTheOriginalNumbers) {
  writeFile(dir / "wide.txt", "0 2147483646\n2147483646 5\n5 0 2147483646\n");
  writeFile(dir / "r.txt", GetParam().itemsets);
  const RunResult result =
      shell(memoryLimit() + "exec \"$MINE\" wide.txt --support 2 --check r.txt");
  EXPECT_TRUE(exitedWith(result, GetParam().exitCode));
  EXPECT_NE(result.stderrText.find(GetParam().message), std::string::npos) << result.stderrText;
}

INSTANTIATE_TEST_SUITE_P(
    Files, WideCheckRun,
    testing::Values(
        WideCheck{"Right", "2147483646 5 (2)\n0 (2)\n5 (2)\n2147483646 (3)\n0 2147483646 (2)\n", 0,
                  "PASS: "},
        WideCheck{"MissingPair", "0 (2)\n5 (2)\n2147483646 (3)\n0 2147483646 (2)\n", 1,
                  "missing: {5 2147483646} occurs in 2 transactions"},
        // Item 7 lies inside the file's item range but occurs nowhere: not an item of it.
        WideCheck{"AbsentItem",
                  "0 (2)\n5 (2)\n7 (2)\n2147483646 (3)\n0 2147483646 (2)\n5 2147483646 (2)\n", 1,
                  "line 3"},
        WideCheck{"WrongSupport",
                  "0 (2)\n5 (2)\n2147483646 (2)\n0 2147483646 (2)\n5 2147483646 (2)\n", 1,
                  "line 3"}),
    [](const testing::TestParamInfo<WideCheck>& info) { return std::string(info.param.name); });

TEST_F(AprioriMine, DashReadsStandardInputFromAPipe) {
  const RunResult result = run({"-", "--support", "2", "--verify"}, kExample);
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(canonicalItemsets(result.stdoutText), kExampleItemsets);
  EXPECT_EQ(result.stderrText.rfind("PASS: ", 0), 0u) << result.stderrText;
  // Named as such in messages.
  const RunResult above = run({"-", "--support", "5"}, kExample);
  EXPECT_TRUE(exitedWith(above, 2));
  EXPECT_NE(above.stderrText.find("above the 4 transactions of standard input"), std::string::npos)
      << above.stderrText;
}

TEST_F(AprioriMine, DashReadsARedirectedFile) {
  const RunResult result = shell("exec \"$MINE\" - --support 50% <ex.txt");
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(canonicalItemsets(result.stdoutText), kExampleItemsets);
}

TEST_F(AprioriMine, AFifoIsReadToItsEnd) {
  ASSERT_EQ(mkfifo((dir / "in").c_str(), 0600), 0);
  std::thread writer([&] { writeFile(dir / "in", kExample); });
  const RunResult result = run({"in", "--support", "2"});
  writer.join();
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(canonicalItemsets(result.stdoutText), kExampleItemsets);
}

// A large input through standard input, longer than any pipe buffer.
TEST_F(AprioriMine, ALargePipeGivesTheSameResultAsTheFile) {
  const std::string file = writeBaskets("baskets.txt", 5000, 21);
  const RunResult fromFile = run({file, "--support", "1%"});
  ASSERT_TRUE(exitedWith(fromFile, 0));
  const RunResult fromPipe = run({"-", "--support", "1%"}, readFile(dir / file));
  EXPECT_TRUE(exitedWith(fromPipe, 0));
  EXPECT_EQ(fromPipe.stdoutText, fromFile.stdoutText);
  EXPECT_GT(fromFile.stdoutText.size(), 100u);
}

}  // namespace
}  // namespace apriori_mine_test
