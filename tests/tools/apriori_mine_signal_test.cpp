// apriori-mine stopped by a signal at the end of a run with -o FILE: either
// the older file is kept and the run ends by the signal, or the new file is
// in place and the run says it succeeded (status 0). Never both a replaced
// file and a failing status, so that a script may trust "non-zero means the
// older file is whole". The moments are exact through a preloaded shim
// (commit_signal_shim.cpp); a loop of signals sent from outside checks the
// same on every run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/apriori_mine_fixture.h"

namespace apriori_mine_test {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "OLD\n";

struct Form {
  const char* name;
  std::vector<std::string> args;
};

// Every kind of output the run commits, on one and several threads.
const std::vector<Form>& forms() {
  static const std::vector<Form> all = {
      {"text", {"--support", "20"}},
      {"csv-3-threads", {"--support", "20", "--output-format", "csv", "--threads", "3"}},
      {"count", {"--support", "20", "--count"}},
      {"closed-2-threads", {"--support", "20", "--target", "closed", "--threads", "2"}},
      {"rules", {"--support", "20", "--rules", "--confidence", "0.9"}},
      {"verify", {"--support", "20", "--verify", "--design", "per-level", "--threads", "2"}},
  };
  return all;
}

// The file holds `expected`; a difference is shown by its start, not whole.
testing::AssertionResult holds(const fs::path& file, const std::string& expected) {
  const std::string text = readFile(file);
  if (text == expected) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << file.filename() << " holds " << text.size() << " bytes, not the " << expected.size()
         << " expected; it starts with:\n"
         << text.substr(0, 200);
}

class CommitSignal : public AprioriMine {
 protected:
  void SetUp() override {
    AprioriMine::SetUp();
    writeBaskets("b.txt", 1500, 7);
  }

  std::vector<std::string> partials() const {
    std::vector<std::string> names;
    for (const std::string& name : folderEntries()) {
      if (name.find(".partial-") != std::string::npos) names.push_back(name);
    }
    return names;
  }

  // What the form writes when nothing stops it.
  std::string expected(const Form& form) {
    std::vector<std::string> args{"b.txt", "-o", "expected.txt"};
    args.insert(args.end(), form.args.begin(), form.args.end());
    const RunResult result = run(args);
    EXPECT_TRUE(exitedWith(result, 0));
    const std::string text = readFile(dir / "expected.txt");
    fs::remove(dir / "expected.txt");
    EXPECT_NE(text, "");
    return text;
  }

  RunResult withSignal(const Form& form, int number, const std::string& moment) {
    writeFile(dir / "out.txt", kOld);
    std::string script = "COMMIT_SIGNAL=" + std::to_string(number) + " COMMIT_SIGNAL_AT=" + moment +
                         " LD_PRELOAD='" COMMIT_SIGNAL_SHIM "' exec \"$MINE\" b.txt -o out.txt";
    for (const std::string& arg : form.args) script += " " + arg;
    return shell(script);
  }
};

// The signal arrives once every byte is written, before the decision to
// rename: the run stops as asked and the older file stays.
TEST_F(CommitSignal, BeforeTheRenameTheOlderFileStaysAndTheRunEndsByTheSignal) {
  if (kSanitized) GTEST_SKIP() << "the shim is preloaded ahead of a sanitizer's runtime";
  for (const Form& form : forms()) {
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(form.name) + ", signal " + std::to_string(number));
      const RunResult result = withSignal(form, number, "close");
      EXPECT_EQ(result.signal, number) << "exit " << result.exitCode << ":\n" << result.stderrText;
      if (number != SIGHUP) {
        EXPECT_NE(result.stderrText.find("stopped by a signal; nothing was written"),
                  std::string::npos)
            << result.stderrText;
      }
      EXPECT_TRUE(holds(dir / "out.txt", kOld));
      EXPECT_EQ(partials(), std::vector<std::string>{});
    }
  }
}

// Past the decision (right before the rename, right after it, or twice after
// it) the new file is the result: status 0, no word of a signal. This used to
// end with "stopped by a signal; nothing was written" and the new file in
// place, or, on a second signal or SIGHUP, by the signal.
TEST_F(CommitSignal, PastTheDecisionTheNewFileIsInPlaceAndTheRunSucceeds) {
  if (kSanitized) GTEST_SKIP() << "the shim is preloaded ahead of a sanitizer's runtime";
  for (const Form& form : forms()) {
    const std::string whole = expected(form);
    for (const char* moment : {"rename", "renamed", "renamed-twice"}) {
      for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(std::string(form.name) + ", " + moment + ", signal " + std::to_string(number));
        const RunResult result = withSignal(form, number, moment);
        EXPECT_TRUE(exitedWith(result, 0));
        EXPECT_EQ(result.stderrText.find("signal"), std::string::npos) << result.stderrText;
        EXPECT_TRUE(holds(dir / "out.txt", whole));
        EXPECT_EQ(partials(), std::vector<std::string>{});
      }
    }
  }
}

// SIGTERM sent from outside at any moment from half the run's time to just
// past its end, as a script or a supervisor would: on every run, either the
// older file and a status that is not 0, or the whole new file and 0.
TEST_F(CommitSignal, ASignalAtAnyMomentNeverReportsAReplacedFileAsALoss) {
  writeDense("dense.txt", 1500, 40, 0.8, 3);
  const std::vector<std::string> args{"dense.txt", "--support", "400", "-o",
                                      "out.txt",   "--threads", "2"};
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(exitedWith(run(args), 0));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::string whole = readFile(dir / "out.txt");
  ASSERT_GT(whole.size(), 1000000u) << "the run is too short to be stopped at its end";
  constexpr int kRuns = 24;
  int stopped = 0, succeeded = 0;
  for (int i = 0; i < kRuns; ++i) {
    const double at = seconds * (0.5 + 0.55 * i / (kRuns - 1));
    SCOPED_TRACE("SIGTERM after " + std::to_string(at) + " s of " + std::to_string(seconds));
    writeFile(dir / "out.txt", kOld);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      // Its messages are not needed here: the status and the file say it all.
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
      }
      execv(kProgram.c_str(), argv.data());
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(at));
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const bool success = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (success) {
      ++succeeded;
      EXPECT_TRUE(holds(dir / "out.txt", whole));
    } else {
      ++stopped;
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
          << "exit " << WEXITSTATUS(status);
      EXPECT_TRUE(holds(dir / "out.txt", kOld));
    }
    EXPECT_EQ(partials(), std::vector<std::string>{});
  }
  EXPECT_EQ(stopped + succeeded, kRuns);
}

}  // namespace
}  // namespace apriori_mine_test
