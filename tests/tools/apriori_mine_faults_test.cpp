// apriori-mine against what a hostile run tried, the real program in a
// temporary folder: counts out of range, a stated count that needs more
// memory than there is, a closed standard input, Ctrl-C while writing -o,
// another user's file in a folder anyone may write, and a per-user process
// limit that leaves room for the threads asked for.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/tools/apriori_mine_fixture.h"

namespace apriori_mine_test {
namespace {

namespace fs = std::filesystem;

struct CountCase {
  const char* option;
  const char* value;
};

// CLI11's own check printed the range up to the largest double, 309 digits.
TEST_F(AprioriMine, ACountOutOfRangeNamesTheRange) {
  for (const CountCase& c :
       {CountCase{"--items", "-1"}, CountCase{"--transactions", "-1"},
        CountCase{"--items", "99999999999"}, CountCase{"--transactions", "2147483648"},
        CountCase{"--items", "ten"}}) {
    SCOPED_TRACE(std::string(c.option) + " " + c.value);
    const RunResult result = run({"ex.txt", "--support", "2", c.option, c.value});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.stdoutText, "");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.stderrText.find(std::string(c.option) + " " + c.value +
                                     ": give a whole number from 0 to 2147483647"),
              std::string::npos)
        << result.stderrText;
    EXPECT_LT(result.stderrText.size(), 200u) << result.stderrText;
  }
}

// Four lines stated as 2147483647 transactions: the empty ones it adds need
// 17 GB of offsets. Under a memory limit that is said in those terms, not as
// a file or support that needs too much memory.
TEST_F(AprioriMine, AStatedCountBeyondMemoryIsNamedAsSuch) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot start under a memory limit";
  const RunResult result =
      shell(memoryLimit() + "exec \"$MINE\" ex.txt --support 2 --transactions 2147483647");
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_EQ(result.stdoutText, "");
  EXPECT_EQ(result.stderrText,
            "apriori-mine: ex.txt: --transactions 2147483647 adds 2147483643 empty transactions "
            "to its 4 lines; they alone need 17.2 GB of memory, more than there is; state the "
            "number of lines or leave it out\n");
}

// chess at 1600 needs some 40 MB on one thread. Under `ulimit -v 400000` it
// failed on 8 threads 5 times in 5 as "not enough memory for this file at
// this support": glibc's malloc arenas, 64 MB of address space for each
// thread, had taken the room. The arenas are now limited under a limit.
TEST_F(AprioriMine, EightThreadsUnderAnAddressSpaceLimitLeaveRoomForTheMining) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot start under a memory limit";
  for (int run = 0; run < 3; ++run) {
    const RunResult result = shell("ulimit -v 400000 && exec \"$MINE\" '" APRIORI_SAMPLES_DIR
                                   "/chess.dat' --support 1600 --threads 8 -o /dev/null");
    EXPECT_TRUE(exitedWith(result, 0)) << "run " << run;
    EXPECT_EQ(result.stderrText, "");
  }
}

// Under a limit, a run that runs out of memory on threads says what the
// threads took of it, so that --threads is a remedy to try; on one thread the
// message is as it was. (40 items in one row at support 1: the level-wise
// candidates exhaust any limit.)
TEST_F(AprioriMine, OutOfMemoryOnThreadsUnderALimitSaysWhatTheThreadsTake) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot start under a memory limit";
  std::string wide;
  for (int item = 0; item < 40; ++item) wide += std::to_string(item) + ' ';
  writeFile(dir / "wide.txt", wide + "\n");
  const std::string mine =
      "ulimit -v 400000 && exec \"$MINE\" wide.txt --support 1 --design per-level --count ";
  const RunResult eight = shell(mine + "--threads 8 2>&1 >/dev/null | tail -n 1");
  EXPECT_EQ(eight.stdoutText.rfind("apriori-mine: not enough memory for this file at this "
                                   "support on 8 threads, whose stacks and malloc arenas take ",
                                   0),
            0u)
      << eight.stdoutText;
  EXPECT_NE(eight.stdoutText.find(" MB address-space limit (ulimit -v); fewer threads leave "
                                  "more room\n"),
            std::string::npos)
      << eight.stdoutText;
  const RunResult one = shell(mine + "--threads 1 2>&1 >/dev/null | tail -n 1");
  EXPECT_EQ(one.stdoutText, "apriori-mine: not enough memory for this file at this support\n");
}

// It used to say "device": the closed stream had been given /dev/null.
TEST_F(AprioriMine, AClosedStandardInputIsSaidToBeClosed) {
  const RunResult result = shell("exec \"$MINE\" - --support 2 <&-");
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_EQ(result.stderrText,
            "apriori-mine: standard input: cannot read transactions: it is closed; give a file or "
            "a pipe\n");
}

// Ctrl-C (a real SIGINT) while the itemsets of an exploding output are being
// mined for -o: the program ends by the signal, the older output is whole
// and no temporary file is left beside it.
TEST_F(AprioriMine, CtrlCWhileMiningForAnOutputFileLeavesTheOlderFileAlone) {
  std::string wide;
  for (int item = 0; item < 40; ++item) wide += std::to_string(item) + ' ';
  writeFile(dir / "wide.txt", wide + "\n");
  writeFile(dir / "out.txt", "the older result\n");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A limit, so that a run the signal misses ends on its own, soon.
    if (!kSanitized) {
      const rlimit limit{1500LL << 20, 1500LL << 20};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execl(kProgram.c_str(), kProgram.c_str(), "wide.txt", "--support", "1", "-o", "out.txt",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // The temporary file appears once the output is opened, before mining.
  const auto partial = [&] {
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().filename().string().rfind("out.txt.partial-", 0) == 0) return true;
    }
    return false;
  };
  bool seen = false;
  for (int i = 0; i < 3000 && !(seen = partial()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(seen) << "the temporary file never appeared";
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(readFile(dir / "out.txt"), "the older result\n");
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"ex.txt", "out.txt", "wide.txt"}));
}

// In a folder anyone may write (no sticky bit), another user could rename
// over root's file; -o must not, as the file itself is not theirs to write.
TEST_F(AprioriMine, AnotherUsersFileIsNotReplacedInAFolderAnyoneMayWrite) {
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  if (!canActAsNobody(dir.path())) GTEST_SKIP() << "needs root, setpriv and paths nobody may use";
  ASSERT_EQ(chmod((dir / "ex.txt").c_str(), 0644), 0);
  writeFile(dir / "out.txt", "root's result\n");
  ASSERT_EQ(chmod((dir / "out.txt").c_str(), 0644), 0);
  const RunResult result = asNobody(dir.path(), "exec \"$MINE\" ex.txt --support 2 -o out.txt");
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_EQ(result.stderrText, "apriori-mine: cannot write out.txt: Permission denied\n");
  EXPECT_EQ(readFile(dir / "out.txt"), "root's result\n");
  struct stat info {};
  ASSERT_EQ(stat((dir / "out.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"ex.txt", "out.txt"}));
  // A file of its own there is written as usual.
  const RunResult own = asNobody(dir.path(), "exec \"$MINE\" ex.txt --support 2 -o own.txt");
  EXPECT_TRUE(exitedWith(own, 0)) << own.stderrText;
  EXPECT_EQ(canonicalItemsets(readFile(dir / "own.txt")), kExampleItemsets);
}

// `ulimit -u 10` counts the user's own processes and threads: a user with
// next to none may start 2 threads. The cap used to subtract every thread of
// the system and refuse them as "from 1 to 1".
TEST_F(AprioriMine, APerUserProcessLimitCountsOnlyThatUsersThreads) {
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  if (!canActAsNobody(dir.path())) GTEST_SKIP() << "needs root, setpriv and paths nobody may use";
  ASSERT_EQ(chmod((dir / "ex.txt").c_str(), 0644), 0);
  for (const char* limit : {"10", "100"}) {
    SCOPED_TRACE(limit);
    const RunResult result = asNobody(
        dir.path(), std::string("ulimit -u ") + limit +
                        " && exec \"$MINE\" ex.txt --support 2 --threads 2 --design per-level");
    EXPECT_TRUE(exitedWith(result, 0)) << result.stderrText;
    EXPECT_EQ(canonicalItemsets(result.stdoutText), kExampleItemsets);
  }
}

}  // namespace
}  // namespace apriori_mine_test
