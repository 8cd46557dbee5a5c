// The command line every tool reads through: older spellings rewritten
// before CLI11 sees them (and only those), an option named as it was typed,
// and every way a parse can end with its status and its one line.
#include "tools/cli/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/cli/basic_options.h"

using namespace apriori::console;
using namespace apriori::tools;

namespace {

// A small tool with the shared renames' targets and a -j of its own.
struct Tool {
  CLI::App app{"a test tool", "tool"};
  std::string output;
  std::string threads;
  bool times = false;
  std::vector<std::string> files;
  // The options are bound to this object's own members, so a Tool has to stay alive and in place
  // from construction until its values have been read after the parse.
  Tool() {
    cli::addVersion(app);
    cli::addOutput(app, output, "where");
    app.add_option("-j,--threads", threads, "threads");
    app.add_flag("--times", times, "times");
    app.add_option("files", files, "files");
  }
};

// Builds the command line as a shell would pass it, with the program name put in front as argv[0];
// typed() leaves that name out again.
cli::CommandLine lineOf(std::vector<std::string> args, std::span<const cli::Alias> own = {}) {
  static std::vector<std::vector<std::string>> kept;  // argv must outlive the call
  args.insert(args.begin(), "tool");
  // The pointers taken below point into these kept strings. When the outer vector grows, the inner
  // vectors are moved and their strings stay where they are, so lines built earlier remain usable.
  kept.push_back(args);
  std::vector<const char*> argv;
  for (const std::string& arg : kept.back()) argv.push_back(arg.c_str());
  return cli::CommandLine(static_cast<int>(argv.size()), argv.data(), own);
}

// Handed only to the tests that want it; without it -t is an unknown option. Static storage keeps
// the array alive for the span that refers to it.
constexpr cli::Alias kThreadsAsT[] = {{"-t", "-j"}};

struct Parsed {
  // Empty when the tool may go on, otherwise the exit status. Help ends with status 0 and still
  // fills it, so tests ask whether it is set, not whether it is zero.
  std::optional<int> stop;
  std::string out;
  std::string err;
};

// Runs the parse against string streams, so that a test can tell which of the two received the
// text; the values taken are left in the tool.
Parsed parse(Tool& tool, const cli::CommandLine& line) {
  std::ostringstream out;
  std::ostringstream err;
  Parsed parsed;
  parsed.stop = line.parse(tool.app, out, err);
  parsed.out = out.str();
  parsed.err = err.str();
  return parsed;
}

TEST(CommandLine, OlderSpellingsReachTheCurrentOptions) {
  Tool tool;
  // One spelling of each shape: a bare flag, a long option with its value after the equals sign,
  // and a short one with the value attached, where -t4 has to act as -j4.
  const auto line = lineOf({"--timings", "--out=folder", "-t4", "a.txt"}, kThreadsAsT);
  const Parsed parsed = parse(tool, line);
  ASSERT_FALSE(parsed.stop) << parsed.err;
  EXPECT_TRUE(tool.times);
  EXPECT_EQ(tool.output, "folder");
  EXPECT_EQ(tool.threads, "4");
  EXPECT_EQ(tool.files, std::vector<std::string>{"a.txt"});
  // The typed text stays as it was, for messages.
  EXPECT_EQ(line.typed(), (std::vector<std::string>{"--timings", "--out=folder", "-t4", "a.txt"}));
}

TEST(CommandLine, OnlyWholeSpellingsBeforeTheEndOfOptionsAreRewritten) {
  Tool tool;
  // -t is no alias here; --outside is not --out; after -- everything is a file.
  const Parsed refused = parse(tool, lineOf({"-t", "4"}));
  EXPECT_EQ(refused.stop, kExitBadArguments);
  EXPECT_NE(refused.err.find("-t"), std::string::npos) << refused.err;
  Tool other;
  EXPECT_EQ(parse(other, lineOf({"--outside"})).stop, kExitBadArguments);
  Tool files;
  const Parsed ended = parse(files, lineOf({"--", "--timings", "--out"}));
  ASSERT_FALSE(ended.stop) << ended.err;
  EXPECT_FALSE(files.times);
  // Had the words after -- been rewritten, the files would read --times and --output here.
  EXPECT_EQ(files.files, (std::vector<std::string>{"--timings", "--out"}));
}

TEST(CommandLine, AnOptionIsNamedAsItWasLastTyped) {
  struct Case {
    std::vector<std::string> args;
    std::string spelling;
  };
  // The spelling comes without its value: --output=x gives --output and -ox gives -o. A renamed
  // --out is reported as typed, other options are passed over, and with nothing typed the current
  // long name is the answer.
  for (const Case& c : std::vector<Case>{{{"-o", "x"}, "-o"},
                                         {{"--output", "x"}, "--output"},
                                         {{"--output=x"}, "--output"},
                                         {{"-ox"}, "-o"},
                                         {{"--out", "x"}, "--out"},
                                         {{"-j", "2", "--output", "y"}, "--output"},
                                         {{}, "--output"}}) {
    Tool tool;
    const auto line = lineOf(c.args);
    ASSERT_FALSE(parse(tool, line).stop);
    EXPECT_EQ(line.spelling(*tool.app.get_option("--output")), c.spelling) << c.args.size();
  }
  Tool tool;
  // A tool's own alias is reported like the shared ones: the option is looked up as --threads, yet
  // named -t.
  const auto line = lineOf({"-t", "2"}, kThreadsAsT);
  ASSERT_FALSE(parse(tool, line).stop);
  EXPECT_EQ(line.spelling(*tool.app.get_option("--threads")), "-t");
}

TEST(CommandLine, HelpAndVersionEndWithZeroOnStandardOutput) {
  Tool help;
  const Parsed helped = parse(help, lineOf({"--help"}));
  EXPECT_EQ(helped.stop, kExitOk);
  EXPECT_NE(helped.out.find("Usage: tool"), std::string::npos) << helped.out;
  EXPECT_EQ(helped.err, "");
  Tool version;
  const Parsed versioned = parse(version, lineOf({"--version"}));
  EXPECT_EQ(versioned.stop, kExitOk);
  EXPECT_EQ(versioned.out, "tool " APRIORI_VERSION "\n");
  EXPECT_EQ(versioned.err, "");
}

TEST(CommandLine, ARefusalIsOneLineOfTheToolsOwnAndStatusTwo) {
  // An unknown option, an option without its value, and a single-value option given twice.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--bogus"}, {"-o"}, {"-j", "1", "-j", "2"}}) {
    Tool tool;
    const Parsed parsed = parse(tool, lineOf(args));
    EXPECT_EQ(parsed.stop, kExitBadArguments) << args[0];
    EXPECT_EQ(parsed.out, "");
    EXPECT_EQ(parsed.err.rfind("tool: ", 0), 0u) << parsed.err;
    // The first line end must also be the last character, which makes it exactly one line. Empty
    // text would pass this check, since both sides would be npos, but the prefix check above rules
    // it out.
    EXPECT_EQ(parsed.err.find('\n'), parsed.err.size() - 1) << parsed.err;
    EXPECT_NE(parsed.err.find("; see tool --help"), std::string::npos) << parsed.err;
  }
}

TEST(EmptyOutput, IsRefusedNamingTheOptionAsTyped) {
  for (const auto& [args, says] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"-o", ""}, "-o needs a file name (- is standard output)"},
           {{"--output", ""}, "--output needs a file name (- is standard output)"},
           {{"--out", ""}, "--out needs a file name (- is standard output)"}}) {
    Tool tool;
    const auto line = lineOf(args);
    // An empty name gets through the parse itself; the refusal comes from the separate check that
    // follows it.
    ASSERT_FALSE(parse(tool, line).stop);
    const cli::Refusal refusal = cli::refuseEmptyOutput(
        *tool.app.get_option("--output"), tool.output, line, "file", "- is standard output");
    EXPECT_EQ(refusal.message, says);
    EXPECT_EQ(refusal.status, kExitBadArguments);
  }
  // Not given, or given a name: nothing to refuse.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"-o", "-"}, {"-o", "x"}}) {
    Tool tool;
    const auto line = lineOf(args);
    ASSERT_FALSE(parse(tool, line).stop);
    EXPECT_FALSE(cli::refuseEmptyOutput(*tool.app.get_option("--output"), tool.output, line, "file",
                                        "- is standard output"));
  }
}

}  // namespace
