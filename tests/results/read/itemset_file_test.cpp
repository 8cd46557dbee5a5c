// Tests of the itemset file: the exact text written, chunked writing, a round
// trip, the forms other tools write that must be read (in any chunking of the
// bytes), each malformed line refused with the file name and the line number,
// labels, and inputs that are not itemset files refused before they cost
// memory.
#include "results/read/itemset_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/chunked_streambuf.h"
#include "tests/support/itemset_text.h"
#include "tests/support/test_support.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::results;

namespace {

// What a read gave, the itemsets back in the order of their lines.
struct Read {
  // Holds ok and error, the latter empty of use until ok is false; the tests stream it into their
  // failure output.
  ItemsetFileRead result;
  std::vector<ReportedItemset> itemsets;
  // One message for each itemset that was understood as a line but not filed, beginning with "line
  // N: ". Rejections leave result.ok true, so a test that wants a clean read has to check both.
  std::vector<std::string> rejections;
};

// Gathers what a finished read left in out: the rejections are copied first, then the table is
// walked with forEach and the itemsets are sorted by line. The sort makes the order of the result
// independent of the order in which the table hands its itemsets out. Call it only after the read,
// since it takes a snapshot.
Read collect(ReportedItemsets& out, ItemsetFileRead result) {
  Read read{std::move(result), {}, out.rejections()};
  out.table().forEach([&](std::span<const int> items, std::int64_t support, std::int64_t line) {
    // The items arrive as a span, so they are copied into a vector of their own; out is a local of
    // parse and readFile and is gone once they return.
    read.itemsets.push_back({{items.begin(), items.end()}, support, line});
  });
  std::ranges::sort(read.itemsets, {}, &ReportedItemset::line);
  return read;
}

// With labels, the number of items is the number of labels and numItems is ignored; without them
// numItems goes through as given. The default of -1 sets no bound that the tests meet: item
// 2147483647 is read under it without a rejection. The name "r.txt" is the one the expected
// messages begin with.
Read parse(const std::string& text, const ItemLabels* labels = nullptr, int numItems = -1) {
  ReportedItemsets out(labels != nullptr ? labels->size() : numItems, labels);
  ItemsetFileRead result = parseItemsets(text, "r.txt", out);
  return collect(out, std::move(result));
}

// Reads by path instead of from text in memory, without labels or an item count, so items are
// plain numbers.
Read readFile(const std::string& path) {
  ReportedItemsets out;
  ItemsetFileRead result = readItemsetFile(path, out);
  return collect(out, std::move(result));
}

// Two levels, three single items and one pair, hence four lines when written. Item 12 has two
// digits, which shows that items are separated and not just run together.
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

// Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a function
// that returns one. After a failed read it therefore still returns what was filed, and callers
// assert the size before they index into it.
std::vector<ReportedItemset> parseOk(const std::string& text) {
  Read read = parse(text);
  EXPECT_TRUE(read.result.ok) << read.result.error;
  EXPECT_TRUE(read.rejections.empty());
  return read.itemsets;
}

// The order of lines is that of the levels and, within a level, of the calls to add. A result
// without levels gives an empty text, with no line end of its own.
TEST(ItemsetFileWrite, WritesLevelsInOrderItemsThenSupportInParentheses) {
  EXPECT_EQ(test_support::formatItemsets(sample()), "0 (3)\n1 (2)\n12 (2)\n0 12 (2)\n");
  EXPECT_EQ(test_support::formatItemsets(FrequentItemsets{}), "");
}

// 2 to the power 40 is 1099511627776, too large for a 32-bit int, so a support narrowed on its way
// out would show. The text is compared and not read back, because the reader refuses supports
// above 2147483647.
TEST(ItemsetFileWrite, LargeSupportsAndItemsAreWrittenWhole) {
  FrequentItemsets result;
  FrequentLevel& level = result.levels.emplace_back();
  level.size = 2;
  level.add(std::vector<int>{7, INT_MAX}, std::int64_t{1} << 40);
  EXPECT_EQ(test_support::formatItemsets(result), "7 2147483647 (1099511627776)\n");
}

// Each item takes seven digits and a blank, so one line is 20000 * 8 = 160000 bytes plus the
// support, well over the 64 KiB at which a chunk is handed on. The writer must let the chunk grow
// rather than cut the line: two itemsets give two chunks, one line in each.
TEST(ItemsetFileWrite, ALineLongerThanAChunkIsWrittenWhole) {
  FrequentItemsets result;
  FrequentLevel& level = result.levels.emplace_back();
  level.size = 20000;
  std::vector<int> wide(20000);
  for (int i = 0; i < 20000; ++i) wide[static_cast<std::size_t>(i)] = 1000000 + i;
  level.add(wide, 3);
  level.add(wide, 4);
  std::vector<std::string> chunks;
  // The chunk is only a view, so its bytes are copied before the callback returns. Returning true
  // asks for the next chunk.
  ASSERT_TRUE(test_support::writeItemsets(result, [&](std::string_view chunk) {
    chunks.emplace_back(chunk);
    return true;
  }));
  ASSERT_EQ(chunks.size(), 2u);
  const std::vector<ReportedItemset> back = parseOk(chunks[0] + chunks[1]);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].items, wide);
  EXPECT_EQ(back[1].support, 4);
}

// The items of a level lie in one flat list, cut into groups of size. Three items at size 2 make
// one whole itemset, {1, 2}; the left-over 3 and the supports 6 and 7 are dropped. Counting
// itemsets by supports would read past the end of items.
TEST(ItemsetFileWrite, ALevelWithMoreSupportsThanItemsIsNotReadBeyondItsItems) {
  FrequentItemsets result;
  FrequentLevel& level = result.levels.emplace_back();
  level.size = 2;
  level.items = {1, 2, 3};
  level.supports = {5, 6, 7};
  EXPECT_EQ(test_support::formatItemsets(result), "1 2 (5)\n");
}

// Most lines here take 26 bytes, such as "10000 10001 10002 (11000)", so the text is about 2.5 MB
// and comes in some forty chunks; the test asks only for more than twenty.
TEST(ItemsetFileWrite, ChunksOfAbout64KiBThatJoinToTheWholeText) {
  FrequentItemsets result;
  FrequentLevel& level = result.levels.emplace_back();
  level.size = 3;
  for (int i = 0; i < 100000; ++i) level.add(std::vector<int>{i, i + 1, i + 2}, 1000 + i);
  std::vector<std::string> chunks;
  ASSERT_TRUE(test_support::writeItemsets(result, [&](std::string_view chunk) {
    chunks.emplace_back(chunk);
    return true;
  }));
  ASSERT_GT(chunks.size(), 20u);
  std::string joined;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    // A chunk may pass 64 KiB by the line that filled it. The longest line, "99999 100000 100001
    // (100999)" with its line end, has 29 bytes, so 64 bytes of slack are enough.
    EXPECT_LE(chunks[i].size(), (64u << 10) + 64u);
    // The last chunk holds whatever is left and may be of any size, so only the ones before it
    // must be full.
    if (i + 1 < chunks.size()) {
      EXPECT_GE(chunks[i].size(), 64u << 10);
    }
    EXPECT_EQ(chunks[i].back(), '\n') << "a chunk ends inside a line";
    joined += chunks[i];
  }
  EXPECT_EQ(joined, test_support::formatItemsets(result));
  const std::vector<ReportedItemset> back = parseOk(joined);
  ASSERT_EQ(back.size(), 100000u);
  EXPECT_EQ(back[99999].items, (std::vector<int>{99999, 100000, 100001}));
  EXPECT_EQ(back[99999].support, 100999);
  EXPECT_EQ(back[99999].line, 100000);
}

// The 50000 lines come to almost 490 KB, which is several chunks, so a writer that ignored the
// false would call back more than once. The refusal also has to reach the caller as the return
// value.
TEST(ItemsetFileWrite, StopsAtTheFirstRefusedChunk) {
  FrequentItemsets result;
  FrequentLevel& level = result.levels.emplace_back();
  level.size = 1;
  for (int i = 0; i < 50000; ++i) level.add(std::vector<int>{i}, 5);
  int calls = 0;
  EXPECT_FALSE(test_support::writeItemsets(result, [&](std::string_view) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1);
}

TEST(ItemsetFileRead, RoundTripThroughARealFile) {
  test_support::TempDir dir;
  test_support::writeFile(dir / "r.txt", test_support::formatItemsets(sample()));
  const Read read = readFile((dir / "r.txt").string());
  ASSERT_TRUE(read.result.ok) << read.result.error;
  ASSERT_EQ(read.itemsets.size(), 4u);
  EXPECT_EQ(read.itemsets[2].items, std::vector<int>{12});
  EXPECT_EQ(read.itemsets[3].items, (std::vector<int>{0, 12}));
  EXPECT_EQ(read.itemsets[3].support, 2);
  EXPECT_EQ(read.itemsets[3].line, 4);
}

// One accepted input and what the last itemset in it must look like. Checking the last one also
// checks that everything before it, blank lines and line ends included, was passed over correctly.
struct Tolerated {
  const char* name;
  std::string text;
  std::vector<int> items;  // of the last itemset read, ascending
  std::int64_t support;
  // Counts blank lines too, from 1, so it can be larger than count.
  std::int64_t line;
  // How many itemsets the whole text holds; the same itemset on two lines counts twice.
  std::size_t count;
};

// gtest finds this by the type of its argument and prints the name; otherwise a failing case would
// be shown as the raw bytes of the struct.
void PrintTo(const Tolerated& c, std::ostream* os) { *os << c.name; }

const Tolerated kTolerated[] = {
    {"ItemsInAnyOrder", "5 1 3 (7)\n", {1, 3, 5}, 7, 1, 1},
    {"EmptyItemset", "(100)\n1 (4)\n(100)", {}, 100, 3, 3},
    {"BlankLinesSkipped", "\n1 (2)\n \t\n\n2 (3)\n\n", {2}, 3, 5, 2},
    {"Crlf", "1 (2)\r\n2 3 (3)\r\n", {2, 3}, 3, 2, 2},
    {"LoneCr", "1 (2)\r\r2 3 (3)\r", {2, 3}, 3, 3, 2},
    {"CrlfThenBlankLines", "1 (2)\r\n\r\n\n\r3 2 (3)", {2, 3}, 3, 5, 2},
    {"NoFinalLineEnd", "1 (2)\n4 (9)", {4}, 9, 2, 2},
    {"TabsAndBlanksInParentheses", "\t1\t2 ( 5 )  \n", {1, 2}, 5, 1, 1},
    {"NoBlankBeforeParenthesis", "1 2(5)\n", {1, 2}, 5, 1, 1},
    {"ByteOrderMark",
     "\xEF\xBB\xBF"
     "3 4 (5)\n",
     {3, 4},
     5,
     1,
     1},
    {"LeadingZeros", "007 (05)\n", {7}, 5, 1, 1},
    {"LargestNumbers", "2147483647 (2147483647)\n", {INT_MAX}, INT_MAX, 1, 1},
    {"TenDigitItem", "1000000000 (1)\n", {1000000000}, 1, 1, 1}};

class ItemsetFileTolerates : public testing::TestWithParam<Tolerated> {};

// Items are compared in ascending order whatever order the line had: "5 1 3 (7)" must give {1, 3,
// 5}.
TEST_P(ItemsetFileTolerates, ReadsTheForm) {
  const Tolerated& c = GetParam();
  const std::vector<ReportedItemset> read = parseOk(c.text);
  ASSERT_EQ(read.size(), c.count);
  EXPECT_EQ(read.back().items, c.items);
  EXPECT_EQ(read.back().support, c.support);
  EXPECT_EQ(read.back().line, c.line);
}

// The stream is read in chunks: every form reads the same when its bytes
// come a few at a time, so that a CRLF, a byte order mark or a number is cut
// between two chunks.
TEST_P(ItemsetFileTolerates, ReadsTheSameInAnyChunking) {
  const Tolerated& c = GetParam();
  const std::vector<ReportedItemset> whole = parseOk(c.text);
  // At one byte a time every CRLF and every number of several digits is split; the larger sizes
  // move the cuts, so that 3 hands over a whole byte order mark and 2 divides it.
  for (const std::size_t chunk : {1u, 2u, 3u, 5u}) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    test_support::ChunkedBuf buffer(c.text, chunk);
    std::istream in(&buffer);
    // A new table for each size, as the itemsets of the round before would otherwise be counted
    // again.
    ReportedItemsets out;
    // out is passed by reference, and readItemsets has finished before the body of collect starts,
    // so collect sees the filled table. The same size is given to the stream buffer and to the
    // reader.
    const Read read = collect(out, readItemsets(in, "-", out, chunk));
    ASSERT_TRUE(read.result.ok) << read.result.error;
    ASSERT_EQ(read.itemsets.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
      EXPECT_EQ(read.itemsets[i].items, whole[i].items);
      EXPECT_EQ(read.itemsets[i].support, whole[i].support);
      EXPECT_EQ(read.itemsets[i].line, whole[i].line);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, ItemsetFileTolerates, testing::ValuesIn(kTolerated),
                         [](const testing::TestParamInfo<Tolerated>& info) {
                           // gtest builds the test's name from this, so the names in the table
                           // must be unique and made of letters, digits and underscores only.
                           return std::string(info.param.name);
                         });

// No itemsets is a valid result and not an error: parseOk also expects ok. The second text ends
// its blank lines with LF, with CRLF, and with blanks before an LF.
TEST(ItemsetFileRead, EmptyTextHoldsNoItemsets) {
  EXPECT_TRUE(parseOk("").empty());
  EXPECT_TRUE(parseOk("\n\r\n  \n").empty());
}

// One refused input. The message is compared in full, so a change of wording in the reader has to
// be made here as well.
struct Malformed {
  const char* name;
  std::string text;
  std::string error;  // the whole message
};

void PrintTo(const Malformed& c, std::ostream* os) { *os << c.name; }

class ItemsetFileRefuses : public testing::TestWithParam<Malformed> {};

// The text is read from memory and then from a stream two bytes at a time. Both must give the same
// message, so neither the token shown nor the line number may depend on where a chunk ends.
TEST_P(ItemsetFileRefuses, NamesTheFileAndTheLine) {
  const Malformed& c = GetParam();
  const Read read = parse(c.text);
  EXPECT_FALSE(read.result.ok);
  EXPECT_EQ(read.result.error, c.error);
  // The same cut into small chunks.
  test_support::ChunkedBuf buffer(c.text, 2);
  std::istream in(&buffer);
  ReportedItemsets out;
  EXPECT_EQ(readItemsets(in, "r.txt", out, 2).error, c.error);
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
        Malformed{"ItemFarBeyondInt", "99999999999999999999 (1)\n",
                  "r.txt, line 1: item \"99999999999999999999\" is beyond the largest allowed, "
                  "2147483647"},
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
        Malformed{"UnprintableShownEscaped", std::string("1\x01 (2)\n", 8),
                  "r.txt, line 1: item \"1\\x01\" is not a whole number"},
        Malformed{"NulBytes", std::string("\0\0\0\n", 4),
                  "r.txt, line 1: no support in parentheses after the items (expected a line "
                  "such as \"1 3 5 (2480)\")"}),
    [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

// A line is never held beyond kMaxItemsetLine bytes: one of exactly that
// length is read, one byte more refuses the input, whether the line ends or
// not and however it arrives.
TEST(ItemsetFileRead, ALineBeyondTheLimitIsRefusedWithoutReadingFurther) {
  // As long as a line may be; the line end is not counted, so with "\n" after it this is still
  // read, as a blank line.
  const std::string blanks(kMaxItemsetLine, ' ');
  EXPECT_TRUE(parse(blanks + "\n1 (2)\n").result.ok);
  const std::string refused =
      "r.txt, line 2: longer than 16 MiB; not an itemset file (one itemset "
      "a line, e.g. \"1 3 5 (2480)\")";
  EXPECT_EQ(parse("1 (2)\n" + blanks + " \n1 (2)\n").result.error, refused);
  EXPECT_EQ(parse("1 (2)\n" + blanks + "  ").result.error, refused);
  test_support::ChunkedBuf buffer("1 (2)\n" + blanks + "x", 4096);
  std::istream in(&buffer);
  ReportedItemsets out;
  EXPECT_EQ(readItemsets(in, "r.txt", out, 4096).error, refused);
  // An error does not undo the lines before it: "1 (2)" is already in the table. A caller has to
  // look at the error before it uses what was filed.
  EXPECT_EQ(out.table().size(), 1u) << "what came before is kept";
}

TEST(ItemsetFileRead, UnopenableFileFolderAndDevicesAreErrorsNamingThePath) {
  test_support::TempDir dir;
  const std::string missing = (dir / "missing.txt").string();
  Read read = readFile(missing);
  EXPECT_FALSE(read.result.ok);
  // The end of the message is the system's own text for a missing file.
  EXPECT_EQ(read.result.error, missing + ": cannot open the file: No such file or directory");
  read = readFile(dir.path().string());
  EXPECT_FALSE(read.result.ok);
  EXPECT_EQ(read.result.error, dir.path().string() + ": is a folder, not an itemset file");
  // The first two would go on giving bytes without end. /dev/null would read as an empty text,
  // which is valid, so it can only be refused by the kind of file it is.
  for (const char* device : {"/dev/zero", "/dev/urandom", "/dev/null"}) {
    read = readFile(device);
    EXPECT_FALSE(read.result.ok) << device;
    EXPECT_EQ(read.result.error, std::string(device) +
                                     ": is a character device, not an itemset file; give a "
                                     "regular file");
  }
}

// A file that opens but fails when read (an I/O error) is named, never taken
// for its end.
TEST(ItemsetFileRead, AReadErrorNamesTheFile) {
  // On Linux this file opens, but a read at its start asks for address 0 of the process, which is
  // not mapped, and fails with an I/O error. Taken for the end of the file, that would pass as an
  // empty result.
  const Read read = readFile("/proc/self/mem");
  EXPECT_FALSE(read.result.ok);
  EXPECT_EQ(read.result.error, "/proc/self/mem: cannot read the file: Input/output error");
}

TEST(ItemsetFileRead, AFifoIsReadToItsEnd) {
  test_support::TempDir dir;
  const std::string path = (dir / "in").string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Opening a FIFO blocks until the other end is opened too, so the writer needs a thread of its
  // own; the reader meets the end once the writer has closed it.
  std::thread writer([&] { test_support::writeFile(path, "3 (4)\n1 2 (3)\n"); });
  const Read read = readFile(path);
  // Joined before the first ASSERT, which returns on failure: destroying a thread that is still
  // joinable ends the program.
  writer.join();
  ASSERT_TRUE(read.result.ok) << read.result.error;
  EXPECT_EQ(read.itemsets.size(), 2u);
}

// Leaves the chunk size to its default, unlike the other tests of readItemsets.
TEST(ItemsetFileRead, StreamIsReadWhole) {
  std::istringstream in("3 (4)\n1 2 (3)\n");
  ReportedItemsets out;
  const ItemsetFileRead read = readItemsets(in, "-", out);
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(out.table().size(), 2u);
}

// Itemsets the data cannot hold are not filed: each is a rejection naming
// its line, and reading goes on.
TEST(ItemsetFileRead, ItemsOutOfRangeOrTwiceAreRejectionsNotErrors) {
  const Read read = parse("1 (2)\n0 7 (2)\n1 1 (6)\n2 (3)\n", nullptr, 7);
  ASSERT_TRUE(read.result.ok) << read.result.error;
  EXPECT_EQ(read.itemsets.size(), 2u);
  EXPECT_EQ(read.rejections,
            (std::vector<std::string>{
                "line 2: item out of range: {0 7} holds item 7, outside 0..6 (the data has 7 "
                "items)",
                "line 3: repeated item: {1 1} holds item 1 more than once"}));
}

// Items named as the transactions name them: every token is looked up, a
// token no item has is a rejection naming it.
TEST(ItemsetFileRead, NamesAreLookedUpAndAnUnknownOneIsARejection) {
  // An item's number is its place in this list, so "eggs milk" is {2, 0}, filed as {0, 2}. The
  // token 7 is looked up as a name and gives item 4, not item 7. In "7 a(1) (1)" only the last
  // parentheses are the support.
  const ItemLabels labels = ItemLabels::names({"milk", "bread", "eggs", "a(1)", "7"});
  const Read read =
      parse("eggs milk (2)\r\nbread (3)\n7 a(1) (1)\nmilk bread2 (1)\n(5)\n", &labels);
  ASSERT_TRUE(read.result.ok) << read.result.error;
  ASSERT_EQ(read.itemsets.size(), 4u);
  EXPECT_EQ(read.itemsets[0].items, (std::vector<int>{0, 2}));
  EXPECT_EQ(read.itemsets[1].items, std::vector<int>{1});
  EXPECT_EQ(read.itemsets[2].items, (std::vector<int>{3, 4})) << "a name may hold \"(\"";
  EXPECT_EQ(read.itemsets[2].support, 1);
  EXPECT_TRUE(read.itemsets[3].items.empty());
  EXPECT_EQ(read.rejections,
            std::vector<std::string>{"line 4: unknown item: \"bread2\" is not an item of the "
                                     "transactions"});
  // The line must still be well formed.
  EXPECT_EQ(parse("milk (x)\n", &labels).result.error,
            "r.txt, line 1: support \"x\" is not a whole number");
}

// Numbers that are labels (items renumbered for far-apart numbers) are read
// by value, leading zeros and all.
TEST(ItemsetFileRead, NumericLabelsAreReadByValue) {
  // 5, 70 and 2000000000 become items 0, 1 and 2, so "0070 5" is {1, 0}, filed as {0, 1}. The
  // number 6 is well formed but no label, hence a rejection, while x is no number at all and
  // refuses the input.
  const ItemLabels labels = ItemLabels::numbers({5, 70, 2000000000});
  const Read read = parse("0070 5 (2)\n2000000000 (1)\n6 (1)\n", &labels);
  ASSERT_TRUE(read.result.ok) << read.result.error;
  ASSERT_EQ(read.itemsets.size(), 2u);
  EXPECT_EQ(read.itemsets[0].items, (std::vector<int>{0, 1}));
  EXPECT_EQ(read.itemsets[1].items, std::vector<int>{2});
  EXPECT_EQ(read.rejections, std::vector<std::string>{
                                 "line 3: unknown item: \"6\" is not an item of the transactions"});
  // Not a number: still malformed.
  EXPECT_EQ(parse("x (1)\n", &labels).result.error,
            "r.txt, line 1: item \"x\" is not a whole number");
  // Numbers close together (looked up in a table by value): the same rules.
  const ItemLabels close = ItemLabels::numbers({1, 3, 75});
  // The three unknown numbers test the edges of such a table: 0 is below the smallest label, 76
  // one above the largest, and 2147483647 far beyond. Each must be a rejection and not a lookup
  // outside the table.
  const Read near = parse("075 1 (2)\n3 (1)\n0 (1)\n76 (1)\n2147483647 (1)\n", &close);
  ASSERT_TRUE(near.result.ok) << near.result.error;
  ASSERT_EQ(near.itemsets.size(), 2u);
  EXPECT_EQ(near.itemsets[0].items, (std::vector<int>{0, 2}));
  EXPECT_EQ(near.itemsets[1].items, std::vector<int>{1});
  EXPECT_EQ(near.rejections.size(), 3u);
}

// The writer quotes a name that holds a blank, a quote or a parenthesis
// (results/formatting.h); the reader undoes it, so a named result reads back
// as written. A token that only starts with a quote, as another tool may
// write a name, is still taken as it is when that is the name.
TEST(ItemsetFileRead, QuotedNamesAreReadBackWithTheirEscapes) {
  const ItemLabels labels =
      ItemLabels::names({"whole milk", "a\"b", "size (L)", "\"raw", "tab\there", "c\\d", "x"});
  const Read read = parse(
      "\"whole milk\" x (3)\n\"a\\\"b\" \"size (L)\" (2)\n\"raw x (1)\n\"tab\\there\" "
      "\"c\\\\d\" (1)\n\"whole\" milk (1)\n",
      &labels);
  ASSERT_TRUE(read.result.ok) << read.result.error;
  ASSERT_EQ(read.itemsets.size(), 4u);
  EXPECT_EQ(read.itemsets[0].items, (std::vector<int>{0, 6}));
  EXPECT_EQ(read.itemsets[1].items, (std::vector<int>{1, 2}));
  EXPECT_EQ(read.itemsets[2].items, (std::vector<int>{3, 6}));
  EXPECT_EQ(read.itemsets[3].items, (std::vector<int>{4, 5}));
  EXPECT_EQ(read.rejections,
            std::vector<std::string>{"line 5: unknown item: \"whole\" is not an item of the "
                                     "transactions"});
}

}  // namespace
