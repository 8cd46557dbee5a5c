// apriori-bench against what a hostile run tried, for real in a temporary
// folder: a stats.csv that is a symbolic link or a FIFO, a reader of the
// questions that goes away, a disk that is full, a folder as standard input,
// a file name with a NUL byte and a loop of links. Each gets one line on
// standard error and the dialogue on standard output stays as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/bench/bench_e2e_support.h"

namespace {

namespace fs = std::filesystem;
using namespace bench_e2e;
using test_support::readFile;
using test_support::runProgram;
using test_support::RunResult;
using test_support::writeFile;

const std::string kOneFullPass = "data.txt\n60\n20\n3\n6\nn\n";

bool contains(const std::string& text, const std::string& needle) {
  return text.find(needle) != std::string::npos;
}

// apriori-bench started by bash with `script` before it (the program is "$0").
RunResult runThroughBash(const fs::path& dir, const std::string& script, const std::string& input) {
  return runProgram("/bin/bash", {"-c", script + " \"$0\"", kProgram}, input, dir, 60);
}

struct LinkCase {
  const char* name;
  const char* target;  // where the link points, relative to the folder
  bool targetExists;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkedStats : public Bench, public ::testing::WithParamInterface<LinkCase> {};

// Refused before the first question: the target is neither truncated nor
// created, and the link stays as it was.
TEST_P(LinkedStats, IsRefusedAndItsTargetIsLeftAlone) {
  const std::string precious = "not statistics: someone's file\n";
  fs::create_directory(dir_ / "other");
  if (GetParam().targetExists) writeFile(dir_ / GetParam().target, precious);
  fs::create_symlink(GetParam().target, dir_ / "stats.csv");
  const RunResult result = run(kOneFullPass);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.stdoutText, "");
  const std::vector<std::string> lines = linesOf(result.stderrText);
  ASSERT_EQ(lines.size(), 1u) << result.stderrText;
  EXPECT_EQ(lines[0],
            "apriori-bench: cannot write \"stats.csv\": it is a symbolic link, and this program "
            "never writes its own files through one; remove the link or work in another folder");
  EXPECT_TRUE(fs::is_symlink(dir_ / "stats.csv"));
  if (GetParam().targetExists) {
    EXPECT_EQ(readFile(dir_ / GetParam().target), precious);
  } else {
    EXPECT_FALSE(fs::exists(dir_ / GetParam().target));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkedStats,
    ::testing::Values(LinkCase{"ToAFile", "notes.txt", true},
                      LinkCase{"Dangling", "planted.csv", false},
                      LinkCase{"IntoAnotherFolder", "other/planted.csv", false}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// The lock used to open stats.csv write-only and wait for a reader.
TEST_F(Bench, AFifoAsStatsFileIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo((dir_ / "stats.csv").c_str(), 0600), 0);
  const RunResult result = run(kOneFullPass);
  EXPECT_EQ(result.signal, 0) << "killed: it waited on the FIFO";
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.stdoutText, "");
  const std::vector<std::string> lines = linesOf(result.stderrText);
  ASSERT_EQ(lines.size(), 1u) << result.stderrText;
  EXPECT_TRUE(contains(lines[0], "cannot write \"stats.csv\": it is a FIFO (named pipe)"))
      << lines[0];
  EXPECT_TRUE(fs::is_fifo(dir_ / "stats.csv"));
}

// `apriori-bench < answers | head -c 10`: the reader of the questions goes
// away after the first few bytes. The next prompt cannot be written: one
// line and status 1, not a silent death by SIGPIPE. The test is the reader:
// it closes its end before it gives the first answer, so the next prompt
// always meets a pipe without a reader.
TEST_F(Bench, AReaderOfTheQuestionsThatGoesAwayIsReported) {
  int in[2], out[2], err[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // As a shell starts a pipeline: SIGPIPE as the default.
    signal(SIGPIPE, SIG_DFL);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (chdir(dir_.path().c_str()) != 0) _exit(126);
    execl(kProgram.c_str(), kProgram.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  char first[10];
  ASSERT_EQ(read(out[0], first, sizeof first), 10);
  EXPECT_EQ(std::string(first, 10), kFile.substr(0, 10));
  close(out[0]);
  signal(SIGPIPE, SIG_IGN);
  (void)!write(in[1], kOneFullPass.data(), kOneFullPass.size());
  close(in[1]);
  std::string stderrText;
  char buffer[4096];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) stderrText.append(buffer, n);
  close(err[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::vector<std::string> lines = linesOf(stderrText);
  ASSERT_EQ(lines.size(), 1u) << stderrText;
  EXPECT_EQ(lines[0], "apriori-bench: cannot write to standard output: Broken pipe");
}

// A full disk, with a file size limit standing in for it (SIGXFSZ ignored, as
// a full disk sends no signal): the header cannot be written, and the
// program says so and stops before the first question.
TEST_F(Bench, AStatsFileThatCannotBeWrittenStopsWithAMessage) {
  const RunResult result =
      runThroughBash(dir_.path(), "trap '' XFSZ; ulimit -f 0; exec", kOneFullPass);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.stdoutText, "");
  EXPECT_EQ(result.stderrText, "apriori-bench: cannot write \"stats.csv\": File too large\n");
}

TEST_F(Bench, AFolderAsStandardInputIsReportedWithStatusOne) {
  const RunResult result = runThroughBash(dir_.path(), "exec < .; exec", "");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.stdoutText, "");
  EXPECT_EQ(result.stderrText,
            "apriori-bench: standard input is a folder; give the answers on a terminal, from a "
            "file or through a pipe\n");
}

// A standard input that cannot be read (here open for writing only) is not
// the end of the answers: the program used to end with status 0.
TEST_F(Bench, AStandardInputThatCannotBeReadIsReportedWithStatusOne) {
  const RunResult result = runThroughBash(dir_.path(), "exec 0>answers.txt; exec", "");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.stdoutText, kFile);
  EXPECT_EQ(result.stderrText, "apriori-bench: standard input could not be read to the end\n");
}

struct RestartCase {
  const char* name;
  std::string answer;  // the file name answered in the first pass
  const char* message;
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

class FileNameThatCannotBeMined : public Bench,
                                  public ::testing::WithParamInterface<RestartCase> {};

// The first pass names something that cannot be mined: one line says why,
// the questions start again exactly as for a missing file, and the second
// pass mines. A name with a NUL byte used to mine the file named by the part
// before the NUL; a loop of links restarted the questions without a word.
TEST_P(FileNameThatCannotBeMined, IsNamedAndTheQuestionsStartAgain) {
  fs::create_symlink("loop2", dir_ / "loop1");
  fs::create_symlink("loop1", dir_ / "loop2");
  const RunResult result = run(GetParam().answer + "\n60\n20\n3\n6\n" + kOneFullPass);
  EXPECT_EQ(result.exitCode, 0) << result.stderrText;
  EXPECT_EQ(result.stdoutText, passQuestions() + passQuestions() + kContinue);
  const std::vector<std::string> lines = linesOf(result.stderrText);
  ASSERT_EQ(lines.size(), 1u) << result.stderrText;
  EXPECT_EQ(lines[0], GetParam().message);
  EXPECT_EQ(threadCounts(rowsOf(stats())), (std::vector<int>{2}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, FileNameThatCannotBeMined,
    ::testing::Values(
        RestartCase{"NulByte", std::string("data.txt\0.bak", 13),
                    "apriori-bench: the file name holds a NUL byte, which no file name can hold; "
                    "the questions start again"},
        RestartCase{"LinkLoop", "loop1",
                    "apriori-bench: \"loop1\": Too many levels of symbolic links; the questions "
                    "start again"}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

}  // namespace
