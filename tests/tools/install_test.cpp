// `cmake --install` of the real build into a temporary prefix: the programs
// in P/bin and nothing else there, their manual pages in P/share/man/man1,
// each page readable by groff and man, and the installed programs run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunResult;
using test_support::TempDir;

// Installs the build into a temporary prefix before each test, then compares the tree with what is
// expected, runs the programs from there and renders their manual pages. programs() and pages()
// give the expected names according to what the build was configured with, and filesUnder() gives
// the names found. The lists that are compared whole are sorted, so a missing file and an extra
// one both fail.
std::vector<std::string> programs() {
  std::vector<std::string> names = {"apriori-bench", "apriori-compare", "apriori-mine",
                                    "gen-transactions"};
  if (APRIORI_HAVE_MPI) names.push_back("apriori-mpi");
  std::sort(names.begin(), names.end());
  return names;
}

// The pages made: apriori-bench's always, the others' with help2man.
std::vector<std::string> pages() {
  std::vector<std::string> names;
  for (const std::string& program : programs()) {
    if (program == "apriori-bench" || APRIORI_HAVE_HELP2MAN) names.push_back(program + ".1");
  }
  return names;
}

// Returns paths relative to the folder, without the directories themselves. They are sorted
// because the iterator promises no order.
std::vector<std::string> filesUnder(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// GoogleTest builds a new fixture for each test, so the tests share no folder and each one
// installs anew.
class Install : public testing::Test {
 protected:
  void SetUp() override {
    const RunResult installed = test_support::runProgram(
        APRIORI_CMAKE_COMMAND,
        {"--install", APRIORI_BUILD_DIR, "--prefix", (dir / "prefix").string()}, "", dir.path(),
        120);
    // A fatal failure here keeps the test body from running, so no test goes on with an empty
    // prefix.
    ASSERT_EQ(installed.exitCode, 0) << installed.stdoutText << installed.stderrText;
    prefix = dir / "prefix";
  }
  TempDir dir;
  fs::path prefix;
};

TEST_F(Install, PutsTheProgramsInBinAndTheirPagesInManOne) {
  std::vector<std::string> expected;
  for (const std::string& program : programs()) expected.push_back("bin/" + program);
  for (const std::string& page : pages()) expected.push_back("share/man/man1/" + page);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(filesUnder(prefix), expected);
  for (const std::string& program : programs()) {
    struct stat info {};
    // The mode checked next means something only if stat succeeded, so this one ends the test.
    ASSERT_EQ(stat((prefix / "bin" / program).c_str(), &info), 0) << program;
    EXPECT_NE(info.st_mode & S_IXUSR, 0u) << program;
  }
}

TEST_F(Install, TheInstalledProgramsRun) {
  for (const std::string& program : programs()) {
    if (program == "apriori-bench") continue;  // no --version: its dialogue is fixed
    const RunResult version = test_support::runProgram((prefix / "bin" / program).string(),
                                                       {"--version"}, "", dir.path());
    EXPECT_EQ(version.exitCode, 0) << program;
    // The space, the version macro and the newline are joined at compile time, so APRIORI_VERSION
    // has to be a string literal.
    EXPECT_EQ(version.stdoutText, program + " " APRIORI_VERSION "\n");
  }
  // Items 0 and 1 stand together in the first two of three lines, so with a support of 2 the pair
  // is reported as "0 1 (2)".
  test_support::writeFile(dir / "ex.txt", "0 1\n0 1\n1\n");
  const RunResult mined = test_support::runProgram((prefix / "bin" / "apriori-mine").string(),
                                                   {"ex.txt", "-s", "2"}, "", dir.path());
  EXPECT_EQ(mined.exitCode, 0) << mined.stderrText;
  EXPECT_NE(mined.stdoutText.find("0 1 (2)"), std::string::npos) << mined.stdoutText;
  // The benchmark asks its first question and ends with the input.
  const RunResult bench =
      test_support::runProgram((prefix / "bin" / "apriori-bench").string(), {}, "", dir.path());
  EXPECT_EQ(bench.stdoutText, "Enter the name of the transaction file: ");
}

// Each page as groff and man show it: its name, sections, and for the tools
// the options of their --help and the version of their --version.
TEST_F(Install, EveryPageReads) {
  const bool haveGroff = fs::exists("/usr/bin/groff");
  const bool haveMan = fs::exists("/usr/bin/man");
  if (!haveGroff && !haveMan) GTEST_SKIP() << "neither groff nor man to read a page with";
  for (const std::string& page : pages()) {
    SCOPED_TRACE(page);
    const std::string path = (prefix / "share" / "man" / "man1" / page).string();
    // Drops the two characters of ".1": "apriori-mine.1" becomes "apriori-mine".
    const std::string program = page.substr(0, page.size() - 2);
    std::string upper = program;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    std::vector<RunResult> shown;
    if (haveGroff) {
      // The -P-cbou options turn off colour and overstriking in groff's terminal output; with them
      // in the text, the plain searches below would miss words.
      shown.push_back(test_support::runProgram(
          "/usr/bin/groff", {"-man", "-Tascii", "-ww", "-P-cbou", path}, "", dir.path()));
    }
    if (haveMan) {
      // env sets a fixed width, so the terminal's does not matter; cat stands in for the pager,
      // and -l reads the given file instead of searching the manual path.
      shown.push_back(test_support::runProgram(
          "/usr/bin/env", {"MANWIDTH=100", "/usr/bin/man", "-P", "cat", "-E", "ascii", "-l", path},
          "", dir.path()));
    }
    for (const RunResult& result : shown) {
      EXPECT_EQ(result.exitCode, 0) << result.stderrText;
      const std::string& text = result.stdoutText;
      EXPECT_EQ(text.rfind(upper + "(1)", 0), 0u) << text.substr(0, 200);
      // The newlines on both sides demand a heading alone on its line, unindented, not just the
      // word somewhere in the text.
      for (const char* section : {"\nNAME\n", "\nSYNOPSIS\n", "\nDESCRIPTION\n"}) {
        EXPECT_NE(text.find(section), std::string::npos) << section;
      }
      EXPECT_NE(text.find(program + " " APRIORI_VERSION), std::string::npos);
      if (program != "apriori-bench") {
        EXPECT_NE(text.find("--output"), std::string::npos);
        EXPECT_NE(text.find("--version"), std::string::npos);
      } else {
        EXPECT_NE(text.find("stats.csv"), std::string::npos);
      }
    }
  }
}

}  // namespace
