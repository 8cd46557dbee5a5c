// The input-format options as every tool reads them: the value taken, and
// each combination that cannot be read refused with its one line.
#include "tools/cli/format_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace apriori::console;
using namespace apriori::data;
using namespace apriori::tools;

namespace {

struct Parsed {
  // Tests as true when the options were refused, and then carries the message and the exit status.
  cli::Refusal refusal;
  formats::FormatOptions options;
};

// Goes through both steps a tool takes: the parse collects the raw arguments, then
// readInputFormatOptions turns them into options or a refusal.
Parsed parse(std::vector<std::string> args) {
  CLI::App app{"a test tool", "tool"};
  cli::InputFormatArguments arguments;
  cli::addInputFormatOptions(app, arguments);
  // Inserted before any pointer is taken, because inserting moves the strings and would leave
  // earlier pointers dangling.
  args.insert(args.begin(), "tool");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  const cli::CommandLine line(static_cast<int>(argv.size()), argv.data());
  std::ostringstream out, err;
  // Even the bad combinations must pass the parse, as they are refused only in the next step.
  // ASSERT cannot be used in a function that returns a value.
  EXPECT_FALSE(line.parse(app, out, err)) << err.str();
  Parsed parsed;
  parsed.refusal = cli::readInputFormatOptions(arguments, line, parsed.options);
  return parsed;
}

TEST(InputFormatOptions, TakenAsGiven) {
  const Parsed pairs = parse({"--format", "tid-item", "--separator", ";", "--header"});
  ASSERT_FALSE(pairs.refusal) << pairs.refusal.message;
  EXPECT_EQ(pairs.options.format, formats::Format::tidItem);
  EXPECT_EQ(pairs.options.separator, ';');
  EXPECT_TRUE(pairs.options.header);
  const Parsed plain = parse({});
  ASSERT_FALSE(plain.refusal) << plain.refusal.message;
  EXPECT_EQ(plain.options.format, formats::Format::numbers);
  // Zero means that no separator was given.
  EXPECT_EQ(plain.options.separator, 0);
  EXPECT_FALSE(plain.options.header);
}

TEST(InputFormatOptions, CombinationsThatCannotBeReadAreRefused) {
  // Each row pairs the arguments with the start of the expected message. A separator must be
  // exactly one byte, so both two commas and an empty value are refused.
  const std::vector<std::tuple<std::vector<std::string>, std::string>> refused = {
      {{"--format", "csv"}, "--format csv: unknown format; the formats are numbers, names"},
      {{"--format", "names", "--separator", ",,"}, "--separator ,,: give one byte"},
      {{"--format", "names", "--separator", ""}, "--separator needs one byte"},
      {{"--format", "names", "--separator", "\n"}, "--separator cannot be a line end"},
      {{"--format", "onehot", "--separator", "\""},
       "--separator cannot be a double quote with --format onehot"},
      {{"--format", "names", "--header"}, "--header applies to --format tid-item only"},
  };
  for (const auto& [args, says] : refused) {
    const Parsed parsed = parse(args);
    EXPECT_TRUE(parsed.refusal) << args.back();
    // Only the beginning is compared, so the rest of a message, such as further format names, can
    // change without breaking the row.
    EXPECT_EQ(parsed.refusal.message.rfind(says, 0), 0u) << parsed.refusal.message;
    EXPECT_EQ(parsed.refusal.status, kExitBadArguments);
  }
}

}  // namespace
