// The options every tool shares, run as the built programs in a temporary
// folder: values that were taken or ignored without a word are refused in
// words with status 2 (1 for a thread count the system cannot run), no
// refusal is CLI11's raw range text, the older spellings still work and are
// not shown, every --help lists the designs the same way, and every value
// list comes from its registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/formats/format_options.h"
#include "mining/designs/design.h"
#include "mining/rules/rule.h"
#include "results/output_format.h"
#include "tests/support/test_support.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::results;

namespace {

using test_support::readFile;
using test_support::RunResult;
using test_support::TempDir;
using test_support::writeFile;

// Runs the built programs on tiny inputs and judges them by exit status, the two output streams
// and the files they leave. The ToolOptions fixture writes the inputs afresh for each test, and
// its run() starts the programs. Refusals adds a parameter to it, so each row of the big table
// becomes a test of its own with the exact message; the later tests loop over smaller tables or
// compare help texts. Argument lists are mostly built by with() from kMine or kRules. What needs
// apriori-mpi asks haveMpi() first and is left out when that program is absent.
const std::string kBin = APRIORI_BIN_DIR "/";

// Four transactions over items 0 to 3.
const std::string kExample = "0 1 2\n0 1\n1 3\n0 2 3\n";

// A new object, and with it a new folder, is made for each test. The two files written by SetUp
// are thus the whole content of the folder before a program runs, which the Refusals test relies
// on.
class ToolOptions : public testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir / "ex.txt", kExample);
    // The file that the --check cases name. Its one itemset is true of kExample: item 0 is in the
    // first, second and fourth transactions, which makes 3.
    writeFile(dir / "r.txt", "0 (3)\n");
    // A singleton apriori-mpi run as root, as the distributed suites allow it.
    setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
    // Open MPI wants both variables before it runs as root. They are set in the test process
    // itself and stay set for the tests after this one.
    setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
  }
  // Takes the bare program name and puts the build folder in front. The program works in the
  // test's folder, so arguments such as ex.txt and out.txt are relative to it.
  RunResult run(const std::string& program, const std::vector<std::string>& args) {
    return test_support::runProgram(kBin + program, args, "", dir.path(), 60);
  }
  TempDir dir;
};

// Looks for the program on disk at run time, so the tests adapt to a build without MPI instead of
// failing to start it.
bool haveMpi() { return std::filesystem::exists(kBin + "apriori-mpi"); }

// ---------------------------------------------------------------------------
// Refused in words: the whole of standard error, the status, no output.

struct Refused {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters, digits and underscores only.
  const char* name;
  const char* program;
  std::vector<std::string> args;
  // 2 for arguments that are wrong in themselves or together, 1 for a thread count above what the
  // system can start.
  int status;
  std::string message;  // the one line after "PROGRAM: "
};

// GoogleTest prints a failing parameter with this; without it the report would show the raw bytes
// of the struct.
std::ostream& operator<<(std::ostream& out, const Refused& r) { return out << r.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in testing::Test a second
// time, next to the one that ToolOptions already derives from.
class Refusals : public ToolOptions, public testing::WithParamInterface<Refused> {};

// Runs once for each row of the table below. Standard error is compared whole, so a second line or
// a changed word fails, and the folder is listed afterwards to show that the refusal came before
// anything was written.
TEST_P(Refusals, SayWhyWithTheStatusAndWriteNothing) {
  const Refused& c = GetParam();
  if (std::string(c.program) == "apriori-mpi" && !haveMpi()) GTEST_SKIP() << "no MPI build";
  const RunResult result = run(c.program, c.args);
  // Tells a crash from a refusal: a program ended by a signal did not choose its status.
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitCode, c.status) << result.stderrText;
  EXPECT_EQ(result.stderrText, std::string(c.program) + ": " + c.message + "\n");
  EXPECT_EQ(result.stdoutText, "");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, and the comparison below depends on order.
  std::sort(names.begin(), names.end());
  // The inner parentheses are needed: the preprocessor would take the comma between the braces as
  // one between macro arguments.
  EXPECT_EQ(names, (std::vector<std::string>{"ex.txt", "r.txt"})) << "nothing written";
}

// With a support of 1, a single transaction makes an itemset frequent, so these arguments succeed
// on kExample and a refusal is due to what a case adds.
const std::vector<std::string> kMine = {"ex.txt", "-s", "1"};
const std::vector<std::string> kRules = {"ex.txt", "-s", "1", "--rules"};

// Both lists are taken by value, so the shared constants stay as they are. The additions go to the
// end, after the input file and the support.
std::vector<std::string> with(std::vector<std::string> base, std::vector<std::string> more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// Shared by two rows, since --by without --top has to be refused in the same words when mining and
// when checking a result file.
const std::string kByWithoutTop =
    "--by ranks the rules that --top keeps; give --top K as well (without it every rule is "
    "written, in no ranked order)";
// Begins with the colon because the option and its text go in front as typed: "-j
// 18446744073709551617" + this + "512 (the most threads ...".
const std::string kThreadRange = ": the thread count must be from 1 to ";

// The rows run as Tools/Refusals.SayWhyWithTheStatusAndWriteNothing/NAME, with NAME taken from the
// row by the function at the end. Rows that differ only in -o and --output, or in -j and
// --threads, show that a message repeats the spelling used. 18446744073709551617 is 2^64 + 1:
// wrapped to 64 bits it would be a valid count of 1, and clamped it would be echoed as another
// number. The separator's length is counted in bytes, so one character of two bytes is refused.
INSTANTIATE_TEST_SUITE_P(
    Tools, Refusals,
    testing::Values(
        // Sizes that no itemset has: status 0 and nothing, and --check said PASS.
        Refused{"MineSizesCrossed", "apriori-mine",
                with(kMine, {"--min-size", "5", "--max-size", "3"}), 2,
                "--min-size 5 is above --max-size 3: no itemset has from 5 to 3 items"},
        Refused{"CheckSizesCrossed", "apriori-mine",
                with(kMine, {"--check", "r.txt", "--min-size", "5", "--max-size", "3"}), 2,
                "--min-size 5 is above --max-size 3: no itemset has from 5 to 3 items"},
        // An empty -o meant standard output (or the current folder).
        Refused{"MineEmptyOutput", "apriori-mine", with(kMine, {"-o", ""}), 2,
                "-o needs a file name (- is standard output)"},
        Refused{"MineEmptyOutputLong", "apriori-mine", with(kMine, {"--output", ""}), 2,
                "--output needs a file name (- is standard output)"},
        Refused{"GenEmptyOutput",
                "gen-transactions",
                {"-t", "2", "-o", ""},
                2,
                "-o needs a file name (- is standard output)"},
        Refused{"CompareEmptyOutput", "apriori-compare", with(kMine, {"-o", ""}), 2,
                "-o needs a folder name (leave it out for the current folder)"},
        Refused{"CompareEmptyOlderSpelling", "apriori-compare", with(kMine, {"--out", ""}), 2,
                "--out needs a folder name (leave it out for the current folder)"},
        Refused{"MpiEmptyOutput", "apriori-mpi", with(kMine, {"-o", ""}), 2,
                "-o needs a file name (- is standard output)"},
        // A separator that was silently the default, or said to be one character.
        Refused{"EmptySeparator", "apriori-mine", with(kMine, {"--separator", ""}), 2,
                "--separator needs one byte, such as , or ';' (blanks separate without it)"},
        Refused{"TwoByteSeparator", "apriori-mine", with(kMine, {"--separator", "\xc3\xa9"}), 2,
                "--separator '\xc3\xa9': give one byte (an ASCII character such as , or ;), not 2 "
                "bytes"},
        // Rule options ignored without a word.
        Refused{"ByWithoutTop", "apriori-mine", with(kRules, {"--by", "lift"}), 2, kByWithoutTop},
        Refused{"ByWithoutTopInACheck", "apriori-mine",
                with(kRules, {"--check", "r.txt", "--by", "lift"}), 2, kByWithoutTop},
        Refused{"EmptyMinLift", "apriori-mine", with(kRules, {"--min-lift", ""}), 2,
                "--min-lift \"\": expected a number of 0 or more (such as 1.5)"},
        Refused{"TopZero", "apriori-mine", with(kRules, {"--top", "0"}), 2,
                "--top 0: give a whole number of at least 1"},
        Refused{"TopNegative", "apriori-mine", with(kRules, {"--top", "-1"}), 2,
                "--top -1: give a whole number of at least 1"},
        Refused{"TopExponent", "apriori-mine", with(kRules, {"--top", "1e3"}), 2,
                "--top 1e3: give a whole number of at least 1"},
        Refused{"MaxRulesZero", "apriori-mine", with(kRules, {"--max-rules", "0"}), 2,
                "--max-rules 0: give a whole number of at least 1"},
        // Arguments that do not go together: 2, not 1.
        Refused{"MaximalWithSerial", "apriori-mine",
                with(kMine, {"--target", "maximal", "--design", "serial"}), 2,
                "design serial mines all frequent itemsets only; --target closed and maximal "
                "need one of the designs that mine them directly (see --help)"},
        // The thread count as typed, not clamped to 64 bits.
        Refused{"ThreadsBeyond64Bits", "apriori-mine",
                with(kMine, {"--threads", "18446744073709551617"}), 1,
                "--threads 18446744073709551617" + kThreadRange +
                    "512 (the most threads this "
                    "system lets one process start)"},
        Refused{"ThreadsNotANumber", "apriori-mine", with(kMine, {"-j", "two"}), 2,
                "-j two: give a whole number of threads, such as 4"},
        Refused{"MpiThreadsBeyond64Bits", "apriori-mpi",
                with(kMine, {"-o", "out.txt", "-j", "18446744073709551617"}), 1,
                "-j 18446744073709551617" + kThreadRange +
                    "512 (the most threads this system "
                    "lets one process start)"},
        // A seed out of range became the largest seed.
        Refused{"SeedNegative",
                "gen-transactions",
                {"-s", "-1", "-o", "-"},
                2,
                "-s -1: give a whole number from 0 to 18446744073709551615"},
        Refused{"SeedBeyond64Bits",
                "gen-transactions",
                {"--seed", "18446744073709551616", "-o", "-"},
                2,
                "--seed 18446744073709551616: give a whole number from 0 to 18446744073709551615"},
        Refused{"TransactionsBeyond64Bits",
                "gen-transactions",
                {"-t", "99999999999999999999", "-o", "-"},
                2,
                "-t 99999999999999999999: give a whole number from 0 to 100000000"},
        // What the parser refuses is status 2 too, in one line of the tool's own.
        Refused{"MineUnknownOption", "apriori-mine", with(kMine, {"--bogus"}), 2,
                "The following argument was not expected: --bogus; see apriori-mine --help"},
        Refused{"CompareUnknownOption", "apriori-compare", with(kMine, {"--bogus"}), 2,
                "The following argument was not expected: --bogus; see apriori-compare --help"},
        Refused{"GenUnknownOption",
                "gen-transactions",
                {"--bogus", "-o", "-"},
                2,
                "The following argument was not expected: --bogus; see gen-transactions --help"},
        Refused{"MpiUnknownOption", "apriori-mpi", with(kMine, {"--bogus"}), 2,
                "The following argument was not expected: --bogus; see apriori-mpi --help"},
        Refused{"MpiDesignThatCannotDistribute", "apriori-mpi", with(kMine, {"-d", "per-level"}), 2,
                "\"per-level\" cannot mine over processes; the designs that can are "
                "auto, count-distribution, vertical, eclat"}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Every numeric option of every tool, given what CLI11 used to answer with
// its raw range ("Value 0 not in range 0.000000 to 1797693...", status 105)
// or "Could not convert" (status 104): words that echo the text, status 2.

struct NumericOption {
  // The name without its folder. It is also the prefix expected on the error line.
  const char* program;
  std::vector<std::string> before;  // what the run needs besides the option
  const char* option;
  // Each of these gets a run of its own and has to be refused. An empty string stands for an
  // option given with an empty value.
  std::vector<std::string> bad;
};

// Tries each bad value of each option in a separate run. The exact sentences are left to the
// Refusals table; here a message only has to have the right shape: the program's name in front,
// one line, the option and the text echoed, and none of the parser's own phrases.
TEST_F(ToolOptions, NoNumberIsRefusedInTheParsersRawWords) {
  const std::vector<std::string> mine = kMine;
  const std::vector<std::string> rules = kRules;
  const std::vector<std::string> gen = {"-o", "-"};
  // Names out.txt so that the last check in the loop can tell whether a refused run still created
  // its output.
  const std::vector<std::string> mpi = {"ex.txt", "-s", "1", "-o", "out.txt"};
  // The values are wrong in different ways: just outside a limit (0, 1001, or 2147483648, one
  // above the largest signed 32-bit number), beyond 64 bits, not a number at all, or a number of
  // the wrong kind. "1e3" is of that last sort: a decimal reader takes it as 1000, but the
  // whole-number options must refuse it.
  const std::vector<NumericOption> options = {
      {"apriori-mine", rules, "--top", {"0", "-1", "1e3", "18446744073709551616", "x", ""}},
      {"apriori-mine", rules, "--max-rules", {"0", "-1", "1e3", "18446744073709551616", ""}},
      {"apriori-mine", mine, "--min-size", {"0", "-1", "1e3", "1073741825", "x"}},
      {"apriori-mine", mine, "--max-size", {"0", "99999999999", "x", ""}},
      {"apriori-mine", mine, "--transactions", {"-1", "2147483648", "1e3", "x"}},
      {"apriori-mine", mine, "--items", {"-1", "99999999999", "ten"}},
      {"apriori-mine", mine, "--threads", {"x", "1e3", "", "2.5"}},
      {"apriori-compare", mine, "--repeat", {"0", "1e3", "1001", ""}},
      {"apriori-compare", mine, "--threads", {"0", "1e3", "x"}},
      {"apriori-mpi", mpi, "--threads", {"x", "1e3", ""}},
      {"gen-transactions", gen, "--transactions", {"-1", "1e3", "99999999999999999999", ""}},
      {"gen-transactions", gen, "--items", {"0", "1e3", "x"}},
      {"gen-transactions", gen, "--patterns", {"0", "1.5"}},
      {"gen-transactions", gen, "--seed", {"-1", "1e3", "18446744073709551616"}},
      {"gen-transactions", gen, "--avg-size", {"x", "1e400", ""}},
      {"gen-transactions", gen, "--avg-pattern", {"0,5"}},
      {"gen-transactions", with(gen, {"--dense"}), "--density", {"x", "2"}},
      {"gen-transactions", with(gen, {"--dense"}), "--density-min", {"x"}},
      {"gen-transactions", gen, "--zipf", {"x", "-1"}},
  };
  for (const NumericOption& o : options) {
    // Passes over the one row. GTEST_SKIP would leave the whole test, and the rows for
    // gen-transactions come after this one.
    if (std::string(o.program) == "apriori-mpi" && !haveMpi()) continue;
    for (const std::string& value : o.bad) {
      // Added to any failure in this round, as the checks below are the same for all values. The
      // quotes make an empty value visible.
      SCOPED_TRACE(std::string(o.program) + " " + o.option + " '" + value + "'");
      const RunResult result = run(o.program, with(o.before, {o.option, value}));
      EXPECT_EQ(result.signal, 0);
      // Both statuses are allowed because the table does not say which refusal applies; the exact
      // one is checked in the Refusals table.
      EXPECT_TRUE(result.exitCode == 1 || result.exitCode == 2) << result.exitCode;
      const std::string& err = result.stderrText;
      // Searching backwards from position 0 can only match at the very start, so this means
      // "begins with".
      EXPECT_EQ(err.rfind(std::string(o.program) + ": ", 0), 0u) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      EXPECT_NE(err.find(o.option), std::string::npos) << err;
      // An empty string is found in any text, so the check would prove nothing for an empty value.
      if (!value.empty()) {
        EXPECT_NE(err.find(value), std::string::npos) << err;
      }
      // Traces of a range printed with the limits of a double: zero with six decimals and the
      // first digits of the largest value.
      for (const char* raw : {"not in range", "0.000000", "Could not convert", "1797693"}) {
        EXPECT_EQ(err.find(raw), std::string::npos) << err;
      }
      // The largest double written out in full has 309 digits, so a message with such a limit
      // could not stay under this length, whatever words stood around it.
      EXPECT_LT(err.size(), 200u) << err;
      EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
    }
  }
}

// The limits themselves are taken.
TEST_F(ToolOptions, TheLimitsThemselvesAreTaken) {
  // 2^64 - 1, the largest seed. Three transactions give three lines on standard output.
  const RunResult seed =
      run("gen-transactions", {"-s", "18446744073709551615", "-t", "3", "-i", "20", "-o", "-"});
  EXPECT_EQ(seed.exitCode, 0) << seed.stderrText;
  EXPECT_EQ(std::count(seed.stdoutText.begin(), seed.stdoutText.end(), '\n'), 3);
  // Equal sizes are not crossed. kExample has itemsets of exactly three items, such as 0 1 2 in
  // its first line, so the output cannot be empty.
  const RunResult sizes = run("apriori-mine", with(kMine, {"--min-size", "3", "--max-size", "3"}));
  EXPECT_EQ(sizes.exitCode, 0) << sizes.stderrText;
  EXPECT_EQ(sizes.stdoutText.empty(), false);
  // Takes the least value of --top and of --min-lift together. --by is accepted here because --top
  // is given, and the single line is the one rule kept, with no heading.
  const RunResult top =
      run("apriori-mine", with(kRules, {"--top", "1", "--by", "lift", "--min-lift", "0"}));
  EXPECT_EQ(top.exitCode, 0) << top.stderrText;
  EXPECT_EQ(std::count(top.stdoutText.begin(), top.stdoutText.end(), '\n'), 1) << top.stdoutText;
}

// ---------------------------------------------------------------------------
// The older spellings: the same run as the current ones, and no word of them
// in --help.

TEST_F(ToolOptions, OlderSpellingsRunAsTheCurrentOnes) {
  // Uses -t, --designs and --out where the second run has -j, --design and --output; the other
  // arguments agree. Separate folders keep one run's files from passing for the other's.
  const RunResult older =
      run("apriori-compare",
          with(kMine, {"-t", "1,2", "--designs", "per-level", "-r", "1", "--out", "older"}));
  ASSERT_EQ(older.exitCode, 0) << older.stderrText;
  const RunResult current =
      run("apriori-compare",
          with(kMine, {"-j", "1,2", "--design", "per-level", "-r", "1", "--output", "current"}));
  ASSERT_EQ(current.exitCode, 0) << current.stderrText;
  for (const char* file : {"runs.csv", "summary.csv"}) {
    EXPECT_TRUE(std::filesystem::exists(dir / "older" / file)) << file;
    EXPECT_TRUE(std::filesystem::exists(dir / "current" / file)) << file;
  }
  // Two thread counts of one design: a summary row each.
  const std::string summary = readFile(dir / "older" / "summary.csv");
  // Three lines: the heading, then the rows for 1 and for 2 threads.
  EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 3) << summary;

  // --timings is the older spelling here. The run has to succeed and begin its standard error with
  // the line of times.
  const RunResult timings = run("apriori-mine", with(kMine, {"--timings"}));
  EXPECT_EQ(timings.exitCode, 0);
  EXPECT_EQ(timings.stderrText.rfind("times: load ", 0), 0u) << timings.stderrText;
  if (haveMpi()) {
    const RunResult mpi = run("apriori-mpi", with(kMine, {"--timings", "--out", "mpi.txt"}));
    EXPECT_EQ(mpi.exitCode, 0) << mpi.stderrText;
    // The leading newline means that the line starts at the margin and is not the first one on
    // standard error. No design is given and no launcher is used, so it reports eclat and one
    // process.
    EXPECT_NE(mpi.stderrText.find("\ntimings: design=eclat processes=1 "), std::string::npos)
        << mpi.stderrText;
    // --out names a file for apriori-mpi, while for apriori-compare above it names a folder.
    EXPECT_EQ(readFile(dir / "mpi.txt").empty(), false);
  }
}

// The programs that answer --help and --version. apriori-bench is not among them, and apriori-mpi
// is added only where it was built.
std::vector<std::string> mainsWithHelp() {
  std::vector<std::string> programs = {"apriori-mine", "apriori-compare", "gen-transactions"};
  if (haveMpi()) programs.push_back("apriori-mpi");
  return programs;
}

TEST_F(ToolOptions, HelpShowsTheCurrentSpellingsOnly) {
  for (const std::string& program : mainsWithHelp()) {
    const RunResult help = run(program, {"--help"});
    ASSERT_EQ(help.exitCode, 0) << program;
    EXPECT_NE(help.stdoutText.find("Usage: " + program + " "), std::string::npos) << program;
    EXPECT_NE(help.stdoutText.find("-o,--output"), std::string::npos) << program;
    EXPECT_NE(help.stdoutText.find("--version"), std::string::npos) << program;
    // The space and the comma after --out are needed: a bare "--out" would also be found in
    // --output, which has to be there.
    for (const char* older : {"--timings", "--out ", "--out,", "--designs"}) {
      EXPECT_EQ(help.stdoutText.find(older), std::string::npos) << program << " " << older;
    }
    // gen-transactions is left out because its short options mean other things: -t is the number
    // of transactions and -s the seed, so it has no required support and does show "-t,".
    if (program != "gen-transactions") {
      EXPECT_NE(help.stdoutText.find("-j,--threads"), std::string::npos) << program;
      EXPECT_NE(help.stdoutText.find("-s,--support N|P% REQUIRED"), std::string::npos) << program;
      EXPECT_EQ(help.stdoutText.find("-t,"), std::string::npos) << program;
    }
  }
}

TEST_F(ToolOptions, EveryProgramButTheBenchmarkSaysItsVersion) {
  for (const std::string& program : mainsWithHelp()) {
    const RunResult version = run(program, {"--version"});
    EXPECT_EQ(version.exitCode, 0) << program;
    // The whole output is compared, so nothing may be printed around the name and the version.
    EXPECT_EQ(version.stdoutText, program + " " APRIORI_VERSION "\n");
    EXPECT_EQ(version.stderrText, "");
  }
}

// ---------------------------------------------------------------------------
// One design list for every --help, and value lists from their registries.

std::string lineWith(const std::string& text, const std::string& start) {
  // The newline ties the match to the start of a line. The very first line of the text can
  // therefore not be found, which does not matter for entries inside a help text.
  const std::size_t at = text.find("\n" + start);
  // Empty means that no line starts this way; the caller uses this to check that a design is not
  // listed.
  if (at == std::string::npos) return {};
  // Position at is the newline before the line, so the text starts at at + 1. In "x\n  ab c\ny" at
  // is 1 and the next newline is at 8, which gives 8 - 1 - 1 = 6 characters: "  ab c". Without a
  // further newline the length becomes huge and substr stops at the end of the text.
  return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

// Takes the line of a design in apriori-mine's help as the model, checks that it holds the
// registry's summary, and asks for the identical line, spacing included, from the other programs
// that offer the design.
TEST_F(ToolOptions, EveryHelpListsTheDesignsTheSameWay) {
  const std::string mine = run("apriori-mine", {"--help"}).stdoutText;
  const std::string compare = run("apriori-compare", {"--help"}).stdoutText;
  const std::string mpi = haveMpi() ? run("apriori-mpi", {"--help"}).stdoutText : "";
  for (const Design& design : allDesigns()) {
    // The space after the name keeps a design from matching a longer name that begins the same
    // way.
    const std::string start = "  " + std::string(design.name) + " ";
    const std::string line = lineWith(mine, start);
    // Has to end the test: if the line were missing here and in another help text too, the two
    // empty strings would compare equal below.
    ASSERT_NE(line, "") << design.name;
    EXPECT_NE(line.find(design.summary), std::string::npos) << line;
    EXPECT_EQ(lineWith(compare, start), line) << design.name;
    // eclat counts as able to run over processes whatever its distributable flag says, since
    // apriori-mpi offers it. Comparing as string_view compares the characters, not addresses.
    const bool overProcesses = design.distributable || design.name == std::string_view("eclat");
    // eclat is left out of the comparison because apriori-mpi marks it "(default)", so its line
    // differs from apriori-mine's; it is checked after the loop instead.
    if (haveMpi() && overProcesses && design.name != std::string_view("eclat")) {
      EXPECT_EQ(lineWith(mpi, start), line) << design.name;
    } else if (haveMpi() && !overProcesses) {
      // A design that cannot run over processes must not be offered by apriori-mpi at all.
      EXPECT_EQ(lineWith(mpi, start), "") << design.name;
    }
  }
  EXPECT_NE(mine.find("\n  auto (default) "), std::string::npos);
  if (haveMpi()) {
    EXPECT_NE(mpi.find("\n  eclat (default) "), std::string::npos);
  }
}

// Provokes a refusal with an unknown value for each option and looks for the list in the message.
// Formats, output forms, designs and measures are taken from the registries at run time, so a new
// entry needs no change in those rows. The targets are spelled out here and have to be kept in
// step by hand.
TEST_F(ToolOptions, ValueListsComeFromTheirRegistries) {
  std::string measures;
  for (const Measure measure : kAllMeasures) {
    // Puts the separator before each name but the first: "a", then "a, b". The order is that of
    // kAllMeasures, and the message has to keep it.
    measures += (measures.empty() ? "" : ", ") + std::string(measureName(measure));
  }
  struct Listed {
    std::vector<std::string> args;
    std::string list;
  };
  // The --by row also gives --top, because --by alone is refused for the missing --top and the
  // list of measures would not be shown.
  const std::vector<Listed> cases = {
      {with(kMine, {"--format", "csv"}), "the formats are " + formats::formatNames()},
      {with(kMine, {"--output-format", "xml"}), "the forms are " + std::string(kOutputFormatNames)},
      {with(kMine, {"--design", "fastest"}), "the designs are auto, " + designNames()},
      {with(kRules, {"--top", "2", "--by", "beauty"}), "expected one of " + measures},
      {with(kMine, {"--target", "open"}), "the targets are all, closed, maximal"},
  };
  for (const Listed& c : cases) {
    const RunResult result = run("apriori-mine", c.args);
    EXPECT_EQ(result.exitCode, 2) << c.list;
    // The newline makes the list end the line, so a message that goes on with a name unknown to
    // the registry fails as well.
    EXPECT_NE(result.stderrText.find(c.list + "\n"), std::string::npos) << result.stderrText;
  }
  const std::string help = run("apriori-mine", {"--help"}).stdoutText;
  for (const std::string& name : {std::string("numbers ("), std::string("tid-item (")}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
  EXPECT_NE(help.find("--output-format text|csv|jsonl"), std::string::npos);
  EXPECT_NE(help.find("--target all|closed|maximal"), std::string::npos);
  // The first measure in the registry has to be the first one named in the help for --by.
  EXPECT_NE(help.find("rank by: " + std::string(measureName(kAllMeasures[0]))), std::string::npos);
}

}  // namespace
