// Reading in parallel over processes (4 or more, one thread each): each
// parses its byte range and the rows are exchanged. A fault anywhere in the file is reported once,
// by rank 0, with apriori-mine's own words and place (FILE:LINE:COLUMN in the whole file),
// whichever process's range it lies in and however many come before it; what passes for a byte
// order mark at a range's start is read as the serial reader reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/distributed/mpi_run.h"

namespace {

using test_support::TempDir;

// `lines` lines of numbers, line `bad` (1-based; 0: none) replaced.
std::string numbers(int lines, int bad, const std::string& replacement,
                    const std::string& end = "\n") {
  std::string text;
  for (int i = 1; i <= lines; ++i) {
    text += i == bad ? replacement : std::to_string(i % 7) + " " + std::to_string(i % 5 + 7);
    text += end;
  }
  return text;
}

std::string names(int lines, int bad, const std::string& replacement) {
  std::string text;
  for (int i = 1; i <= lines; ++i) {
    text += i == bad ? replacement : "milk,bread " + std::to_string(i % 4);
    text += "\r\n";
  }
  return text;
}

// Blank lines before the header, then rows; row `bad` (1-based) replaced.
std::string onehot(int rows, int bad, const std::string& replacement) {
  std::string text = "\n  \nmilk,bread,eggs\n";
  for (int i = 1; i <= rows; ++i) {
    text += i == bad ? replacement : std::string(i % 2 ? "1,0,1" : "0,1,1");
    text += i % 9 == 0 ? "\n\n" : "\n";
  }
  return text;
}

// 200 lines of 4 bytes, line 51 (at byte 200, where the second of four
// ranges starts) led by the bytes of a byte order mark.
std::string markAtARangeStart() {
  std::string text;
  for (int i = 1; i <= 200; ++i)
    text += i == 51 ? "\xEF\xBB\xBF"
                      "5\n"
                    : "5 6\n";
  return text;
}

struct RangeCase {
  const char* name;
  std::string content;
  int processes;
  std::vector<std::string> options;
};

void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.name; }

class RangeReading : public testing::TestWithParam<RangeCase> {};

// The first line of `text`, with apriori-mine's name as apriori-mpi's.
std::string firstLine(std::string text) {
  text = text.substr(0, text.find('\n'));
  const std::string mine = "apriori-mine: ";
  if (text.compare(0, mine.size(), mine) == 0) text.replace(0, mine.size(), "apriori-mpi: ");
  return text;
}

TEST_P(RangeReading, SaysWhatApriorMineSaysOnce) {
  const RangeCase& c = GetParam();
  TempDir dir;
  test_support::writeFile(dir / "data.txt", c.content);
  std::vector<std::string> args = {"data.txt", "--support", "2"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const auto expected = mpi_test::runMine(args, dir.path());
  args.insert(args.end(), {"--output", "out.txt"});
  const auto got = mpi_test::runMpi(c.processes, args, dir.path());
  ASSERT_EQ(got.signal, 0) << got.stderrText;
  EXPECT_EQ(got.exitCode, expected.exitCode) << got.stderrText;
  if (expected.exitCode == 0) {
    EXPECT_EQ(test_support::readFile(dir / "out.txt"), expected.stdoutText);
    return;
  }
  const std::string message = firstLine(expected.stderrText);
  ASSERT_NE(message.find("data.txt:"), std::string::npos) << message;
  EXPECT_EQ(mpi_test::occurrences(got.stderrText, message), 1)
      << "expected: " << message << "\ngot: " << got.stderrText;
  EXPECT_EQ(mpi_test::occurrences(got.stderrText, "apriori-mpi: "), 1) << got.stderrText;
}

const std::vector<std::string> kNames = {"--format", "names", "--separator", ","};
const std::vector<std::string> kOnehot = {"--format", "onehot"};

INSTANTIATE_TEST_SUITE_P(
    Faults, RangeReading,
    testing::Values(
        RangeCase{"NumbersInTheFirstRange", numbers(400, 3, "1 x"), 4, {}},
        RangeCase{"NumbersInTheLastRange", numbers(400, 391, "5 -3"), 4, {}},
        RangeCase{"NumbersInTwoRangesTheFirstWins", numbers(400, 250, "7 7.5") + "oops\n", 5, {}},
        RangeCase{"NumbersCrAlone", numbers(300, 222, "4 four", "\r"), 4, {}},
        RangeCase{"NamesInTheLastRange", names(300, 280, "milk,,bread"), 4, kNames},
        RangeCase{"OnehotAfterBlankLinesAndHeader", onehot(300, 250, "1,2,0"), 4, kOnehot},
        RangeCase{"OnehotShortRow", onehot(300, 120, "1,0"), 5, kOnehot},
        // The second range starts where the bytes of a byte order mark
        // stand, as the first item of a line: not an item number.
        RangeCase{"MarkInsideTheFile", markAtARangeStart(), 4, {}},
        RangeCase{"CleanNumbers", numbers(500, 0, ""), 4, {}},
        RangeCase{"CleanOnehot", onehot(500, 0, ""), 4, kOnehot}),
    [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

}  // namespace
