// Reading on several threads gives what the serial reader gives: the same
// rows, ids, labels and places, and the same message, byte for byte, for the
// first fault in the file, on random files cut into blocks everywhere (the
// block size is the tests' to choose, down to one byte), from memory and from
// a real file read by offset, on 1 to 4 real OpenMP threads.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "data/formats/block_input.h"
#include "data/formats/transaction_formats.h"
#include "tests/data/formats/formats_test_support.h"
#include "tests/support/test_support.h"

using namespace apriori::data;

namespace {

using formats::Format;
using formats::FormatOptions;
using formats::LoadedTransactions;
using formats::LoadThreads;
using test_support::TempDir;
using test_support::writeFile;

constexpr FormatOptions kNumbers{Format::numbers, 0, false};
constexpr FormatOptions kNames{Format::names, 0, false};
constexpr FormatOptions kNamesComma{Format::names, ',', false};
constexpr FormatOptions kOnehot{Format::onehot, 0, false};
constexpr FormatOptions kTidItem{Format::tidItem, 0, false};

constexpr std::uint64_t kBlockSizes[] = {1, 2, 3, 5, 8, 13, 64, 500};

// Everything a load gives, compared at once so that a failure shows which part.
testing::AssertionResult sameLoad(const LoadedTransactions& serial,
                                  const LoadedTransactions& other) {
  if (serial.error != other.error) {
    return testing::AssertionFailure()
           << "error \"" << other.error << "\", serially \"" << serial.error << '"';
  }
  if (serial.list.offsets != other.list.offsets) return testing::AssertionFailure() << "offsets";
  if (serial.list.items != other.list.items) return testing::AssertionFailure() << "items";
  if (serial.list.numItems != other.list.numItems) return testing::AssertionFailure() << "numItems";
  if (formats_test::labelsOf(serial.labels) != formats_test::labelsOf(other.labels)) {
    return testing::AssertionFailure() << "labels";
  }
  if (serial.firstSeen.size() != other.firstSeen.size()) {
    return testing::AssertionFailure() << "firstSeen size";
  }
  for (std::size_t i = 0; i < serial.firstSeen.size(); ++i) {
    if (serial.firstSeen[i].line != other.firstSeen[i].line ||
        serial.firstSeen[i].column != other.firstSeen[i].column) {
      return testing::AssertionFailure()
             << "item " << i << " first at " << other.firstSeen[i].line << ':'
             << other.firstSeen[i].column << ", serially " << serial.firstSeen[i].line << ':'
             << serial.firstSeen[i].column;
    }
  }
  if (serial.rowLines != other.rowLines || serial.rowLineItems != other.rowLineItems) {
    return testing::AssertionFailure() << "row lines";
  }
  return testing::AssertionSuccess();
}

std::string lineEnd(std::mt19937& random) {
  static const char* const kEnds[] = {"\n", "\r\n", "\r"};
  return kEnds[random() % 3];
}

std::string numberToken(std::mt19937& random) {
  if (random() % 150 == 0) return "7x";  // now and then a fault, anywhere
  switch (random() % 12) {
    case 0:
      return std::to_string(2147483647 - static_cast<int>(random() % 3));
    case 1:
      return std::to_string(random() % 40000000);  // beyond the presence table
    case 2: {
      std::string padded = "00";  // appended, not "00" + ...: GCC 12 warns wrongly on that
      padded += std::to_string(random() % 30);
      return padded;
    }
    default:
      return std::to_string(random() % 30);
  }
}

std::string nameToken(std::mt19937& random) {
  static const char* const kNames[] = {"milk",   "bread", "é",  "b", "bread2",
                                       "x\x01y", "\"q\"", "10", "9", "a-very-long-name-of-an-item"};
  return kNames[random() % 10];
}

// Lines of tokens with every kind of line end, blank lines, long lines, a
// byte order mark at the start or not, and a final line end or not.
std::string randomLines(std::mt19937& random, bool names, char separator) {
  std::string file = random() % 4 == 0 ? "\xEF\xBB\xBF" : "";
  const int lines = static_cast<int>(random() % 30);
  for (int l = 0; l < lines; ++l) {
    const int tokens = random() % 10 == 0 ? 120 : static_cast<int>(random() % 6);
    for (int t = 0; t < tokens; ++t) {
      if (t > 0) file += separator != 0 ? std::string(1, separator) : (random() % 3 ? " " : "\t ");
      file += names ? nameToken(random) : numberToken(random);
    }
    if (l + 1 < lines || random() % 2 == 0) file += lineEnd(random);
  }
  return file;
}

// Blank lines (and a byte order mark) before the header, blank lines and
// blanks among the rows, and now and then a bad cell.
std::string randomOnehot(std::mt19937& random) {
  std::string file = random() % 4 == 0 ? "\xEF\xBB\xBF" : "";
  for (unsigned blank = random() % 3; blank > 0; --blank)
    file += (random() % 2 ? " \t" : "") + lineEnd(random);
  file += "a, b ,\"c\"" + lineEnd(random);
  const int rows = static_cast<int>(random() % 20);
  for (int r = 0; r < rows; ++r) {
    if (random() % 5 == 0) file += (random() % 2 ? "  " : "") + lineEnd(random);  // skipped
    if (random() % 60 == 0) file += "1,2,";
    file += std::to_string(random() % 2);
    file += random() % 2 ? ",true," : ",0,";
    file += std::to_string(random() % 2);
    if (r + 1 < rows || random() % 2 == 0) file += lineEnd(random);
  }
  return file;
}

std::string randomTidItem(std::mt19937& random) {
  std::string file;
  const int lines = static_cast<int>(random() % 30);
  for (int l = 0; l < lines; ++l) {
    if (random() % 6 == 0) file += lineEnd(random);
    file += 't';
    file += std::to_string(random() % 7);
    file += ' ';
    file += nameToken(random);
    if (l + 1 < lines || random() % 2 == 0) file += lineEnd(random);
  }
  return file;
}

// With a header, maybe after blank lines: a block of blank lines alone
// leaves the header to a later block.
std::string randomTidItemWithHeader(std::mt19937& random) {
  std::string file;
  for (unsigned blank = random() % 4; blank > 0; --blank) file += lineEnd(random);
  file += "transaction item";
  file += lineEnd(random);
  return file + randomTidItem(random);
}

struct RandomCase {
  const char* name;
  FormatOptions options;
  std::string (*file)(std::mt19937&);
};

const RandomCase kRandomCases[] = {
    {"numbers", kNumbers, [](std::mt19937& r) { return randomLines(r, false, 0); }},
    {"numbers,",
     {Format::numbers, ',', false},
     [](std::mt19937& r) { return randomLines(r, false, ','); }},
    {"names", kNames, [](std::mt19937& r) { return randomLines(r, true, 0); }},
    {"names,", kNamesComma, [](std::mt19937& r) { return randomLines(r, true, ','); }},
    {"onehot", kOnehot, randomOnehot},
    {"tid-item", kTidItem, randomTidItem},
    {"tid-item header", {Format::tidItem, 0, true}, randomTidItemWithHeader},
};

TEST(ParallelLoad, GivesTheSerialResultOnRandomFilesCutEverywhere) {
  std::mt19937 random(2024);
  for (const RandomCase& c : kRandomCases) {
    for (int round = 0; round < 60; ++round) {
      const std::string file = c.file(random);
      const LoadedTransactions serial = formats::parseTransactions(file, "f", c.options);
      for (int threads = 1; threads <= 4; ++threads) {
        for (const std::uint64_t block : kBlockSizes) {
          ASSERT_TRUE(
              sameLoad(serial, formats::parseTransactions(file, "f", c.options, {threads, block})))
              << c.name << ", round " << round << ", " << threads << " threads, blocks of " << block
              << " bytes:\n"
              << testing::PrintToString(file);
        }
      }
    }
  }
}

// The same from a real file, whose blocks are read by offset in chunks.
TEST(ParallelLoad, GivesTheSerialResultFromARealFile) {
  TempDir dir;
  std::mt19937 random(77);
  for (const RandomCase& c : kRandomCases) {
    for (int round = 0; round < 15; ++round) {
      const std::string file = c.file(random);
      writeFile(dir / "t.txt", file);
      const std::string path = (dir / "t.txt").string();
      const LoadedTransactions serial = formats::loadTransactions(path, c.options);
      for (const LoadThreads threads : {LoadThreads{2, 1}, LoadThreads{3, 7}, LoadThreads{4, 64}}) {
        ASSERT_TRUE(sameLoad(serial, formats::loadTransactions(path, c.options, threads)))
            << c.name << ", round " << round << ", " << threads.threads << " threads:\n"
            << testing::PrintToString(file);
      }
    }
  }
}

// Where the blocks start: never inside a CR LF, after a lone CR, and only
// where a line starts.
TEST(ParallelLoad, BlocksStartOnlyWhereLinesStart) {
  struct Case {
    std::string bytes;
    std::uint64_t block;
    std::vector<std::uint64_t> cuts;
  };
  const Case cases[] = {
      {"1\r\n2\r\n", 2, {0, 3, 6}},  // the cut at 2 falls between CR and LF
      {"1\r2\r3", 1, {0, 2, 4, 5}},  // lone CRs end lines
      {"\xEF\xBB\xBF"
       "1\n2\n",
       1,
       {0, 5, 7}},                         // the mark stays in the first block
      {"123456789\n1\n", 2, {0, 10, 12}},  // a long line swallows the cuts within it
      {"1\n\n\n2", 1, {0, 2, 3, 4, 5}},    // blank lines are lines
      {"12345", 2, {0, 5}},                // no line end: one block
      {"", 4, {0}},
  };
  for (const Case& c : cases) {
    const formats::detail::MemoryInput input(c.bytes);
    EXPECT_EQ(formats::detail::cutAtLines(input, c.block), c.cuts)
        << testing::PrintToString(c.bytes);
  }
}

struct FaultCase {
  const char* name;
  FormatOptions options;
  std::string file;
  std::string message;  // the serial reader's, which every cut must give
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class FirstFault : public testing::TestWithParam<FaultCase> {};

// A fault deep inside a later block names the file's line and column; with
// faults in several blocks, the first in the file is the one told.
TEST_P(FirstFault, IsToldWithTheFilesLineAndColumnOnEveryCut) {
  const FaultCase& c = GetParam();
  ASSERT_EQ(formats::parseTransactions(c.file, "f", c.options).error, c.message);
  for (int threads = 2; threads <= 4; ++threads) {
    for (const std::uint64_t block : kBlockSizes) {
      EXPECT_EQ(formats::parseTransactions(c.file, "f", c.options, {threads, block}).error,
                c.message)
          << threads << " threads, blocks of " << block;
    }
  }
}

std::string manyLines(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    ParallelLoad, FirstFault,
    testing::Values(
        FaultCase{"LateTokenCrlf", kNumbers, manyLines("1 2\r\n", 40) + "3 x4\r\n5\r\n",
                  "f:41:3: 'x4' is not an item number; for item names use --format names"},
        FaultCase{"LateTokenLoneCr", kNumbers, manyLines("7\r", 25) + "\r8 99999999999\r",
                  "f:27:3: item 99999999999 is too large (the largest item number is "
                  "2147483647)"},
        FaultCase{"EarliestOfSeveral", kNumbers,
                  manyLines("1\n", 10) + "a\n" + manyLines("2\n", 10) + "b\n" + "c\n",
                  "f:11:1: 'a' is not an item number; for item names use --format names"},
        FaultCase{"AfterAByteOrderMark", kNumbers,
                  "\xEF\xBB\xBF"
                  "1\n2\n" +
                      manyLines("3 4\n", 9) + "5 6;7\n",
                  "f:12:3: '6;7' is not an item number; for names separated by ';' use "
                  "--format names --separator ';', for a header and rows of 0/1 --format onehot"},
        FaultCase{"LastLineWithoutLineEnd", kNumbers, manyLines("1\n", 30) + "2 -3",
                  "f:31:3: '-3' is not an item number; for item names use --format names"},
        FaultCase{"NoFaultNoMessage", kNames, manyLines("a b\n", 5), ""},
        FaultCase{"OnehotLateCell", kOnehot, "a,b\n" + manyLines("1,0\n", 20) + "1,2\n",
                  "f:22:3: '2' is not 0, 1, true, false or empty (the cell of item 'b')"},
        FaultCase{"TidItemThirdColumn", kTidItem, manyLines("t1 a\n", 12) + "t2 b c\n",
                  "f:13:6: 'c' is a third column; a tid-item line holds a transaction id and an "
                  "item (for names with blanks give --separator)"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A large file, above the size from which the threads start on their own:
// the default cut reads it on several threads to the serial result.
TEST(ParallelLoad, ALargeFileOnItsOwnBlocksGivesTheSerialResult) {
  std::mt19937 random(5);
  std::string file;
  while (file.size() < (std::size_t{9} << 20)) {
    std::string part = randomLines(random, false, 0);
    if (part.starts_with("\xEF\xBB\xBF")) part.erase(0, 3);  // a mark only at the start
    for (std::size_t at; (at = part.find("7x")) != std::string::npos;) part[at + 1] = ' ';
    file += part + "\n";
  }
  file += "1 2 x\n";
  const LoadedTransactions serial = formats::parseTransactions(file, "f", kNumbers);
  ASSERT_FALSE(serial.ok());
  EXPECT_TRUE(sameLoad(serial, formats::parseTransactions(file, "f", kNumbers, {4, 0})));
  file.resize(file.size() - 2);
  const LoadedTransactions good = formats::parseTransactions(file, "f", kNumbers);
  ASSERT_TRUE(good.ok()) << good.error;
  EXPECT_TRUE(sameLoad(good, formats::parseTransactions(file, "f", kNumbers, {4, 0})));
  EXPECT_GT(formats::detail::cutAtLines(formats::detail::MemoryInput(file), file.size() / 4).size(),
            3u);
}

}  // namespace
