// Tests of the itemset file: the exact text written, chunked writing, a round
// trip, the forms other tools write that must be read, and each malformed
// line refused with the file name and the line number.
#include "results/itemset_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

FrequentItemsets sample() {
  FrequentItemsets result;
  FrequentLevel& singles = result.levels.emplace_back();
  singles.size = 1;
  singles.add(std::vector<int>{0}, 3);
  singles.add(std::vector<int>{1}, 2);
  singles.add(std::vector<int>{12}, 2);
  FrequentLevel& pairs = result.levels.emplace_back();
  pairs.size = 2;
  pairs.add(std::vector<int>{0, 12}, 2);
  return result;
}

// For texts that must parse. A failure is recorded with EXPECT because gtest's ASSERT macros only
// work in functions returning void, and value_or then hands back an empty list instead of reading
// an empty optional. Callers therefore assert the size before they index the result.
std::vector<ReportedItemset> parseOk(const std::string& text) {
  const ItemsetFileRead read = parseItemsets(text, "r.txt");
  EXPECT_TRUE(read.itemsets.has_value()) << read.error;
  return read.itemsets.value_or(std::vector<ReportedItemset>{});
}

TEST(ItemsetFileWrite, WritesLevelsInOrderItemsThenSupportInParentheses) {
  EXPECT_EQ(formatItemsets(sample()), "0 (3)\n1 (2)\n12 (2)\n0 12 (2)\n");
  // No levels at all gives an empty text, without even a line end.
  EXPECT_EQ(formatItemsets(FrequentItemsets{}), "");
}

TEST(ItemsetFileWrite, LargeSupportsAndItemsAreWrittenWhole) {
  FrequentItemsets result;
  FrequentLevel& level = result.levels.emplace_back();
  level.size = 2;
  // The shift is done in 64 bits, as 1 << 40 does not fit an int. This support can be written but
  // not read back, since the reader refuses supports beyond 2147483647.
  level.add(std::vector<int>{7, INT_MAX}, std::int64_t{1} << 40);
  EXPECT_EQ(formatItemsets(result), "7 2147483647 (1099511627776)\n");
}

TEST(ItemsetFileWrite, ALineLongerThanAChunkIsWrittenWhole) {
  FrequentItemsets result;
  FrequentLevel& level = result.levels.emplace_back();
  // Every item has seven digits, so a line takes 20000 * 7 digits, 19999 blanks and the 5 bytes of
  // " (3)\n", 160004 bytes in all. That is more than twice the 64 KiB at which a chunk is handed
  // on.
  level.size = 20000;
  std::vector<int> wide(20000);
  for (int i = 0; i < 20000; ++i) wide[static_cast<std::size_t>(i)] = 1000000 + i;
  level.add(wide, 3);
  level.add(wide, 4);
  std::vector<std::string> chunks;
  ASSERT_TRUE(writeItemsets(result, [&](std::string_view chunk) {
    chunks.emplace_back(chunk);
    return true;
  }));
  // One chunk for each line: a long line is neither cut at 64 KiB nor held back to be joined with
  // the next one.
  ASSERT_EQ(chunks.size(), 2u);
  const std::vector<ReportedItemset> back = parseOk(chunks[0] + chunks[1]);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].items, wide);
  EXPECT_EQ(back[1].support, 4);
}

TEST(ItemsetFileWrite, ALevelWithMoreSupportsThanItemsIsNotReadBeyondItsItems) {
  FrequentItemsets result;
  FrequentLevel& level = result.levels.emplace_back();
  level.size = 2;
  // The vectors are filled directly, because add() would keep them in step. Three items at size 2
  // hold one whole itemset, {1, 2} with support 5; the odd item 3 and the supports 6 and 7 have
  // nothing to belong to and are left out.
  level.items = {1, 2, 3};
  level.supports = {5, 6, 7};
  EXPECT_EQ(formatItemsets(result), "1 2 (5)\n");
}

TEST(ItemsetFileWrite, ChunksOfAbout64KiBThatJoinToTheWholeText) {
  FrequentItemsets result;
  FrequentLevel& level = result.levels.emplace_back();
  level.size = 3;
  // Most lines take 26 bytes, so the text is about 2.5 MB, or nearly 40 chunks of 64 KiB. The
  // check for more than 20 leaves ample room.
  for (int i = 0; i < 100000; ++i) level.add(std::vector<int>{i, i + 1, i + 2}, 1000 + i);
  std::vector<std::string> chunks;
  ASSERT_TRUE(writeItemsets(result, [&](std::string_view chunk) {
    chunks.emplace_back(chunk);
    return true;
  }));
  ASSERT_GT(chunks.size(), 20u);
  std::string joined;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    // A chunk may pass 64 KiB only by the end of its last line. The longest line here, "99999
    // 100000 100001 (100999)" with its line end, is 29 bytes, so 64 spare bytes are enough.
    EXPECT_LE(chunks[i].size(), (64u << 10) + 64u);
    // The last chunk holds whatever is left over, so only the ones before it must be full.
    if (i + 1 < chunks.size()) {
      EXPECT_GE(chunks[i].size(), 64u << 10);
    }
    EXPECT_EQ(chunks[i].back(), '\n') << "a chunk ends inside a line";
    joined += chunks[i];
  }
  EXPECT_EQ(joined, formatItemsets(result));
  const std::vector<ReportedItemset> back = parseOk(joined);
  ASSERT_EQ(back.size(), 100000u);
  EXPECT_EQ(back[99999].items, (std::vector<int>{99999, 100000, 100001}));
  EXPECT_EQ(back[99999].support, 100999);
  EXPECT_EQ(back[99999].line, 100000);
}

TEST(ItemsetFileWrite, StopsAtTheFirstRefusedChunk) {
  FrequentItemsets result;
  FrequentLevel& level = result.levels.emplace_back();
  level.size = 1;
  // About 490 KB of text, enough for several chunks. With less than one chunk, a writer that
  // ignored the refusal would also make a single call and the test would prove nothing.
  for (int i = 0; i < 50000; ++i) level.add(std::vector<int>{i}, 5);
  int calls = 0;
  EXPECT_FALSE(writeItemsets(result, [&](std::string_view) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1);
}

TEST(ItemsetFileRead, RoundTripThroughARealFile) {
  test_support::TempDir dir;
  test_support::writeFile(dir / "r.txt", formatItemsets(sample()));
  const ItemsetFileRead read = loadItemsetFile((dir / "r.txt").string());
  ASSERT_TRUE(read.itemsets.has_value()) << read.error;
  const std::vector<ReportedItemset>& back = *read.itemsets;
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back[2].items, std::vector<int>{12});
  EXPECT_EQ(back[3].items, (std::vector<int>{0, 12}));
  EXPECT_EQ(back[3].support, 2);
  EXPECT_EQ(back[3].line, 4);
}

// One text that must be read. The items, support and line describe the last itemset only, so that
// a form which upsets the line count or the lines before it shows up there.
struct Tolerated {
  // Also becomes the name of the test through the generator below, so it must be unique in the
  // suite and made of letters and digits.
  const char* name;
  std::string text;
  std::vector<int> items;  // of the last itemset read
  std::int64_t support;
  // Counted from 1 over all lines of the text, blank ones included.
  std::int64_t line;
  // At least 1 in each case, as the test looks at the last itemset read.
  std::size_t count;
};

// Found by gtest through the argument's type; without it a failure would show the raw bytes of the
// struct.
void PrintTo(const Tolerated& c, std::ostream* os) { *os << c.name; }

class ItemsetFileTolerates : public testing::TestWithParam<Tolerated> {};

TEST_P(ItemsetFileTolerates, ReadsTheForm) {
  const Tolerated& c = GetParam();
  const std::vector<ReportedItemset> read = parseOk(c.text);
  // Must stop the test on a mismatch, since back() on an empty vector is undefined.
  ASSERT_EQ(read.size(), c.count);
  EXPECT_EQ(read.back().items, c.items);
  EXPECT_EQ(read.back().support, c.support);
  EXPECT_EQ(read.back().line, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ItemsetFileTolerates,
    testing::Values(Tolerated{"ItemsInAnyOrder", "5 1 3 (7)\n", {5, 1, 3}, 7, 1, 1},
                    Tolerated{"EmptyItemset", "(100)\n1 (4)\n(100)", {}, 100, 3, 3},
                    Tolerated{"BlankLinesSkipped", "\n1 (2)\n \t\n\n2 (3)\n\n", {2}, 3, 5, 2},
                    Tolerated{"Crlf", "1 (2)\r\n2 3 (3)\r\n", {2, 3}, 3, 2, 2},
                    Tolerated{"LoneCr", "1 (2)\r\r2 3 (3)\r", {2, 3}, 3, 3, 2},
                    Tolerated{"NoFinalLineEnd", "1 (2)\n4 (9)", {4}, 9, 2, 2},
                    Tolerated{"TabsAndBlanksInParentheses", "\t1\t2 ( 5 )  \n", {1, 2}, 5, 1, 1},
                    Tolerated{"NoBlankBeforeParenthesis", "1 2(5)\n", {1, 2}, 5, 1, 1},
                    Tolerated{"ByteOrderMark",
                              "\xEF\xBB\xBF"
                              "3 4 (5)\n",
                              {3, 4},
                              5,
                              1,
                              1},
                    Tolerated{"LeadingZeros", "007 (05)\n", {7}, 5, 1, 1},
                    Tolerated{
                        "LargestNumbers", "2147483647 (2147483647)\n", {INT_MAX}, INT_MAX, 1, 1}),
    [](const testing::TestParamInfo<Tolerated>& info) { return std::string(info.param.name); });

TEST(ItemsetFileRead, EmptyTextHoldsNoItemsets) {
  EXPECT_TRUE(parseOk("").empty());
  // Line ends and blanks alone are no error either; parseOk also checks that a list was returned.
  EXPECT_TRUE(parseOk("\n\r\n  \n").empty());
}

struct Malformed {
  const char* name;
  std::string text;
  std::string error;  // the whole message
};

void PrintTo(const Malformed& c, std::ostream* os) { *os << c.name; }

class ItemsetFileRefuses : public testing::TestWithParam<Malformed> {};

// One bad line refuses the whole text: in "1 (2)\n1 2 3\n" the first line is good, yet no itemsets
// come back.
TEST_P(ItemsetFileRefuses, NamesTheFileAndTheLine) {
  const Malformed& c = GetParam();
  const ItemsetFileRead read = parseItemsets(c.text, "r.txt");
  EXPECT_FALSE(read.itemsets.has_value());
  EXPECT_EQ(read.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ItemsetFileRefuses,
    testing::Values(
        Malformed{"NoParentheses", "1 (2)\n1 2 3\n",
                  "r.txt, line 2: no support in parentheses after the items (expected a line such "
                  "as \"1 3 5 (2480)\")"},
        Malformed{"ItemNotANumber", "1 x (2)\n", "r.txt, line 1: item \"x\" is not a whole number"},
        Malformed{"ItemWithComma", "1,2 (2)\n",
                  "r.txt, line 1: item \"1,2\" is not a whole number"},
        Malformed{"NegativeItem", "1 -2 (3)\n", "r.txt, line 1: negative item \"-2\""},
        Malformed{"ItemBeyondInt", "1 (2)\n\n2147483648 (1)\n",
                  "r.txt, line 3: item \"2147483648\" is beyond the largest allowed, 2147483647"},
        Malformed{"NegativeSupport", "1 (-3)\n", "r.txt, line 1: negative support \"-3\""},
        Malformed{"SupportBeyondInt", "1 (99999999999999999999999)\n",
                  "r.txt, line 1: support \"99999999999999999999999\" is beyond the largest "
                  "allowed, 2147483647"},
        Malformed{"RelativeSupport", "1 (2.5)\n",
                  "r.txt, line 1: support \"2.5\" is not a whole number"},
        Malformed{"EmptyParentheses", "1 ()\n",
                  "r.txt, line 1: no support between the parentheses"},
        Malformed{"OnlyOpening", "1 (\n", "r.txt, line 1: no support after \"(\""},
        Malformed{"Unclosed", "1 (2\n", "r.txt, line 1: no \")\" after the support"},
        Malformed{"TwoNumbers", "1 (2 3)\n",
                  "r.txt, line 1: unexpected \"3)\" after the support inside the parentheses"},
        Malformed{"TextAfter", "1 (2) x\n", "r.txt, line 1: unexpected \"x\" after the support"},
        Malformed{"LineCountedAfterCrlf", "1 (2)\r\n\r\n2 (x)\r\n",
                  "r.txt, line 3: support \"x\" is not a whole number"},
        Malformed{"LineCountedAfterCr", "1 (2)\r2 (x)",
                  "r.txt, line 2: support \"x\" is not a whole number"},
        Malformed{"UnprintableShownAsQuestionMark", std::string("1\x01 (2)\n", 8),
                  "r.txt, line 1: item \"1?\" is not a whole number"}),
    [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

TEST(ItemsetFileRead, UnopenableFileAndFolderAreErrorsNamingThePath) {
  test_support::TempDir dir;
  const std::string missing = (dir / "missing.txt").string();
  ItemsetFileRead read = loadItemsetFile(missing);
  EXPECT_FALSE(read.itemsets.has_value());
  // rfind with position 0 matches only at the start, so the test fixes the path and the first
  // words and leaves open what follows them.
  EXPECT_EQ(read.error.rfind(missing + ": cannot open the file", 0), 0u) << read.error;
  // A folder exists but holds no text, so it gets a message of its own instead of the one for a
  // file that cannot be opened.
  read = loadItemsetFile(dir.path().string());
  EXPECT_FALSE(read.itemsets.has_value());
  EXPECT_EQ(read.error, dir.path().string() + ": is a folder, not an itemset file");
}

TEST(ItemsetFileRead, StreamIsReadWhole) {
  std::istringstream in("3 (4)\n1 2 (3)\n");
  const ItemsetFileRead read = readItemsetFile(in, "-");
  ASSERT_TRUE(read.itemsets.has_value()) << read.error;
  EXPECT_EQ(read.itemsets->size(), 2u);
}

}  // namespace
