// Every format as a table of cases: good inputs with the transactions and
// labels they mean, bad inputs with the exact one-line message. Each case is
// read every way an input arrives (bytes in memory, a stream, a source that
// serves a few bytes per read into a small buffer, so that lines, CR LF pairs
// and the byte order mark straddle reads, and a file on disk), and every way
// must give the same answer.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/formats/transaction_formats.h"
#include "tests/data/formats/formats_test_support.h"
#include "tests/support/test_support.h"

using namespace apriori::data;

namespace {

using formats::Format;
using formats::FormatOptions;
using formats::LoadedTransactions;
using formats_test::labelledRows;
using formats_test::Labels;
using formats_test::labelsOf;
using formats_test::Rows;

// The three fields are the format, the separator byte and whether a header line is to be skipped.
// A separator of 0 leaves the choice to the format: blanks and tabs for numbers, names and
// tid-item, a comma for onehot, as the cases below show.
constexpr FormatOptions kNumbers{Format::numbers, 0, false};
constexpr FormatOptions kNames{Format::names, 0, false};
// With a separator given, blanks inside a name belong to it and only those at its ends are
// dropped: " whole milk , rye bread,," holds the two items "whole milk" and "rye bread", and the
// empty fields add nothing.
constexpr FormatOptions kNamesComma{Format::names, ',', false};
constexpr FormatOptions kOnehot{Format::onehot, 0, false};
constexpr FormatOptions kTidItem{Format::tidItem, 0, false};
constexpr FormatOptions kTidItemComma{Format::tidItem, ',', false};
// The header is the first line that is not blank: of "\nTID ITEM\n1 a\n" only "1 a" is left as
// data. Without the flag the same kind of line is read as transaction TID with item ITEM.
constexpr FormatOptions kTidItemHeader{Format::tidItem, 0, true};

// Reads `bytes` named "t.txt" every way; checks that all agree with the
// first and returns it.
LoadedTransactions readEveryWay(const std::string& bytes, const FormatOptions& options) {
  // The read from memory is the reference for the other ways. It is not checked here: the callers
  // hold the returned result against their table, so a fault shared by all the ways still shows
  // there.
  const LoadedTransactions first = formats::parseTransactions(bytes, "t.txt", options);
  // Expectations rather than assertions, so that one run reports each way that differs, with `how`
  // telling which. The error is compared as well as the rows, so a bad input has to fail with the
  // same text and the same position whichever way it came.
  const auto same = [&](const LoadedTransactions& other, const std::string& how) {
    EXPECT_EQ(other.error, first.error) << how;
    EXPECT_EQ(labelledRows(other), labelledRows(first)) << how;
    EXPECT_EQ(labelsOf(other.labels), labelsOf(first.labels)) << how;
    EXPECT_EQ(other.list.numItems, first.list.numItems) << how;
  };
  std::istringstream in(bytes);
  same(formats::readTransactions(in, "t.txt", options), "stream");
  // Each pair is the bytes served per read and the size of the buffer. With 1/1 each byte arrives
  // alone, so a CR is seen before its LF and the three bytes of the byte order mark come in three
  // reads; with 5/2 the source has more to give than the buffer first holds.
  for (const auto& [step, chunk] : {std::pair{1, 1}, {1, 4}, {2, 3}, {3, 64}, {5, 2}, {7, 7}}) {
    // Source and blocks are built anew for each pair, so that every round starts at the first byte
    // with no state left from the round before.
    formats_test::TrickleSource source(bytes, static_cast<std::size_t>(step));
    formats::LineBlocks blocks(source, static_cast<std::size_t>(chunk));
    same(formats::readTransactions(blocks, "t.txt", options),
         "trickle " + std::to_string(step) + "/" + std::to_string(chunk));
  }
  test_support::TempDir dir;
  test_support::writeFile(dir / "t.txt", bytes);
  LoadedTransactions onDisk = formats::loadTransactions((dir / "t.txt").string(), options);
  const std::string prefix = (dir / "t.txt").string();
  // The entry point names the file by its full path, the other ways by "t.txt", so the path is
  // swapped before comparing: "<folder>/t.txt:1:3: ..." becomes "t.txt:1:3: ...". A message about
  // options, such as "--separator cannot be a line end", does not begin with the path and stays as
  // it is.
  if (onDisk.error.starts_with(prefix)) onDisk.error = "t.txt" + onDisk.error.substr(prefix.size());
  same(onDisk, "file");
  return first;
}

// One good input and its whole meaning. The name becomes the last part of the test's name, so
// googletest needs it to be unique and made of letters, digits and underscores only.
struct GoodCase {
  const char* name;
  FormatOptions options;
  // A string made from a bare literal ends at its first NUL, so a case that holds one must give
  // the length too, as NamesAnyBytes does with 11.
  std::string bytes;
  // One entry per transaction, in file order, or for tid-item in the order in which the ids first
  // appear; {} is an empty transaction. Within a row the labels follow the order of `labels`, not
  // that of the input: "milk bread" is written {"bread", "milk"}.
  Rows rows;  // by label
  // In the order of the item ids: by value for numbers (5 before 2000000000), by bytes for the
  // other formats ("10" before "9"). A onehot header's names all count, even one no row uses:
  // "c,a,b\n1,1,0\n" still lists b.
  Labels labels;
};

// LF, CR LF and a lone CR each end a line, and a last line needs no end: "3 1\r2\r\n\n7" is four
// transactions, the third empty. A blank line is an empty transaction for numbers and names but is
// skipped for onehot and tid-item. Literals are split after the byte order mark because a hex
// escape swallows all hex digits that follow, so "\xBF" directly before "1" would be read as one
// larger number.
const GoodCase kGoodCases[] = {
    // numbers
    {"NumbersLf", kNumbers, "1 2\n3\n", {{"1", "2"}, {"3"}}, {"1", "2", "3"}},
    {"NumbersCrLf", kNumbers, "1 2\r\n3\r\n", {{"1", "2"}, {"3"}}, {"1", "2", "3"}},
    {"NumbersLoneCr", kNumbers, "1 2\r3\r", {{"1", "2"}, {"3"}}, {"1", "2", "3"}},
    {"NumbersMixedEndsNoFinalEnd",
     kNumbers,
     "3 1\r2\r\n\n7",
     {{"1", "3"}, {"2"}, {}, {"7"}},
     {"1", "2", "3", "7"}},
    {"NumbersBlanksAndTabs", kNumbers, "\t 5\t\t2  \n", {{"2", "5"}}, {"2", "5"}},
    {"NumbersEmptyFile", kNumbers, "", {}, {}},
    {"NumbersEmptyLines", kNumbers, "\n\r\n", {{}, {}}, {}},
    {"NumbersBlankLastLine", kNumbers, "1\n  ", {{"1"}, {}}, {"1"}},
    {"NumbersRepeatsCountOnce", kNumbers, "4 4 2 4\n", {{"2", "4"}}, {"2", "4"}},
    {"NumbersLeadingZeros", kNumbers, "007 7 0\n", {{"0", "7"}}, {"0", "7"}},
    {"NumbersFarApart",
     kNumbers,
     "5 2000000000\n2147483647 5\n",
     {{"5", "2000000000"}, {"5", "2147483647"}},
     {"5", "2000000000", "2147483647"}},
    {"NumbersByteOrderMark",
     kNumbers,
     "\xEF\xBB\xBF"
     "1 2\n",
     {{"1", "2"}},
     {"1", "2"}},
    {"NumbersSeparated",
     {Format::numbers, ',', false},
     "1, 2,,3\n",
     {{"1", "2", "3"}},
     {"1", "2", "3"}},
    // names
    {"NamesOfTheIssue",
     kNames,
     "milk bread\nmilk eggs\nbread2 eggs\n",
     {{"bread", "milk"}, {"eggs", "milk"}, {"bread2", "eggs"}},
     {"bread", "bread2", "eggs", "milk"}},
    {"NamesRepeatsCountOnce", kNames, "a b a\nb b\n", {{"a", "b"}, {"b"}}, {"a", "b"}},
    {"NamesEmptyLinesAreEmptyTransactions", kNames, "a\n\nb", {{"a"}, {}, {"b"}}, {"a", "b"}},
    {"NamesCrAndCrLf", kNames, "a b\rc\r\nd\n", {{"a", "b"}, {"c"}, {"d"}}, {"a", "b", "c", "d"}},
    {"NamesNumbersAreNamesInByteOrder",
     kNames,
     "10 9 010\n",
     {{"010", "10", "9"}},
     {"010", "10", "9"}},
    {"NamesQuotesAreText", kNames, "\"a b\" c\n", {{"\"a", "b\"", "c"}}, {"\"a", "b\"", "c"}},
    {"NamesAnyBytes",
     kNames,
     std::string("caf\xC3\xA9 \x01x \0\n", 11),
     {{std::string("\0", 1), "\x01x", "caf\xC3\xA9"}},
     {std::string("\0", 1), "\x01x", "caf\xC3\xA9"}},
    {"NamesSeparatedAreTrimmed",
     kNamesComma,
     " whole milk , rye bread,,\nrye bread\t,\n",
     {{"rye bread", "whole milk"}, {"rye bread"}},
     {"rye bread", "whole milk"}},
    {"NamesTabSeparated",
     {Format::names, '\t', false},
     "whole milk\tbread\n",
     {{"bread", "whole milk"}},
     {"bread", "whole milk"}},
    {"NamesByteOrderMark",
     kNamesComma,
     "\xEF\xBB\xBF"
     "a,b\n",
     {{"a", "b"}},
     {"a", "b"}},
    // onehot
    {"OnehotOfTheIssue",
     kOnehot,
     "a,b,c\n1,0,1\n0,1,1\n",
     {{"a", "c"}, {"b", "c"}},
     {"a", "b", "c"}},
    {"OnehotWordsAnyCaseAndEmptyCells",
     kOnehot,
     "x,y\nTRUE,\nfalse,True\n,\n",
     {{"x"}, {"y"}, {}},
     {"x", "y"}},
    {"OnehotIdsByName", kOnehot, "c,a,b\n1,1,0\n", {{"a", "c"}}, {"a", "b", "c"}},
    {"OnehotQuotedNames",
     kOnehot,
     "\"milk, whole\",\"say \"\"hi\"\"\", plain \r\n1,1,1\r\n",
     {{"milk, whole", "plain", "say \"hi\""}},
     {"milk, whole", "plain", "say \"hi\""}},
    {"OnehotQuotedCells", kOnehot, "a,b\n\"1\", \"0\" \n", {{"a"}}, {"a", "b"}},
    {"OnehotBlankLinesSkipped",
     kOnehot,
     "\na,b\n\n1,1\n   \n0,1\n",
     {{"a", "b"}, {"b"}},
     {"a", "b"}},
    {"OnehotHeaderOnly", kOnehot, "b,a", {}, {"a", "b"}},
    {"OnehotSemicolons", {Format::onehot, ';', false}, "a;b\n1;0\n", {{"a"}}, {"a", "b"}},
    {"OnehotEmptyFile", kOnehot, "", {}, {}},
    // tid-item
    {"TidItemNotAdjacent",
     kTidItem,
     "1 milk\n2 bread\n1 eggs\n2 milk\n3 eggs\n",
     {{"eggs", "milk"}, {"bread", "milk"}, {"eggs"}},
     {"bread", "eggs", "milk"}},
    {"TidItemOrderOfFirstAppearanceAndRepeats",
     kTidItem,
     "t2 a\nt1 b\r\nt2 a\rt2\tc\n",
     {{"a", "c"}, {"b"}},
     {"a", "b", "c"}},
    {"TidItemSeparatedQuoted",
     kTidItemComma,
     "\"1\",\"whole milk\"\n1, bread\n\n",
     {{"bread", "whole milk"}},
     {"bread", "whole milk"}},
    {"TidItemHeaderSkippedWhenAsked", kTidItemHeader, "\nTID ITEM\n1 a\n", {{"a"}}, {"a"}},
    {"TidItemHeaderIsDataOtherwise", kTidItem, "TID ITEM\n1 a\n", {{"ITEM"}, {"a"}}, {"ITEM", "a"}},
    {"TidItemBlankLines", kTidItem, "  \n1 a\n\t\n", {{"a"}}, {"a"}},
};

class GoodInputs : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodInputs, ReadEveryWayToTheirTransactionsAndLabels) {
  const GoodCase& c = GetParam();
  const LoadedTransactions loaded = readEveryWay(c.bytes, c.options);
  // Stops here on a failed read, since the checks below would only repeat that nothing was loaded.
  ASSERT_TRUE(loaded.ok()) << loaded.error;
  EXPECT_EQ(labelledRows(loaded), c.rows);
  EXPECT_EQ(labelsOf(loaded.labels), c.labels);
  // Ids are dense, whatever the numbers in the file: NumbersFarApart goes up to 2147483647 but has
  // three labels, so numItems must be 3.
  EXPECT_EQ(loaded.list.numItems, loaded.labels.size());
  // Rows ascending without repeats, as every design expects.
  for (int t = 0; t < loaded.list.numTransactions(); ++t) {
    const auto row = loaded.list.transaction(t);
    // Looks for a neighbouring pair whose left id is greater than or equal to the right one. Ids 0
    // 1 have none and pass; 1 1 (a repeat) and 1 0 (out of order) are found and fail. Rows of no
    // or one item have no pair and pass.
    EXPECT_TRUE(std::adjacent_find(row.begin(), row.end(), std::greater_equal<int>()) == row.end());
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, GoodInputs, testing::ValuesIn(kGoodCases),
                         [](const testing::TestParamInfo<GoodCase>& info) {
                           return std::string(info.param.name);
                         });

// One bad input and the complete message it must give, compared as a whole, so any change of
// wording in the readers has to be made here too.
struct BadCase {
  const char* name;
  FormatOptions options;
  std::string bytes;
  std::string error;
};

// Shared end of the messages for a stray token without a comma or pipe in it. It must stay above
// kBadCases: both are built at run time in the order they are defined, and the table joins this
// string into its messages.
const std::string kNamesHint = " is not an item number; for item names use --format names";

// Positions are line and column, both from 1, and a leading byte order mark takes no column. A
// missing cell or item is placed just past the line's text: "1,0" under three names gives column
// 4. Tokens are shown up to 40 bytes and then "...", so 60 x's appear as 40; control and invalid
// bytes become \x escapes, a backslash is doubled and valid UTF-8 stays. A token with a comma or
// pipe gets a hint naming that separator. Faults in the options carry no file name or position.
const BadCase kBadCases[] = {
    // numbers: the faults of the issue, then every kind of stray token
    {"NumbersNamedFile", kNumbers, "milk bread\nmilk eggs\nbread2 eggs\n",
     "t.txt:1:1: 'milk'" + kNamesHint},
    {"NumbersDigitsThenLetters", kNumbers, "1 2\n3\n4 2bread\n",
     "t.txt:3:3: '2bread'" + kNamesHint},
    {"NumbersOnehotFile", kNumbers, "a,b,c\n1,0,1\n",
     "t.txt:1:1: 'a,b,c' is not an item number; for names separated by ',' use --format names "
     "--separator ',', for a header and rows of 0/1 --format onehot"},
    {"NumbersPipes", kNumbers, "1\n2|3\n",
     "t.txt:2:1: '2|3' is not an item number; for names separated by '|' use --format names "
     "--separator '|'"},
    {"NumbersNegative", kNumbers, "1 -1\n", "t.txt:1:3: '-1'" + kNamesHint},
    {"NumbersDecimal", kNumbers, "1.5\n", "t.txt:1:1: '1.5'" + kNamesHint},
    {"NumbersTooLarge", kNumbers, "1\n 2147483648\n",
     "t.txt:2:2: item 2147483648 is too large (the largest item number is 2147483647)"},
    {"NumbersFarTooLarge", kNumbers, std::string(50, '9'),
     "t.txt:1:1: item " + std::string(40, '9') +
         "... is too large (the largest item number is 2147483647)"},
    {"NumbersControlBytes", kNumbers,
     "1 a\x01"
     "b\n",
     "t.txt:1:3: 'a\\x01b'" + kNamesHint},
    {"NumbersVerticalTab", kNumbers, "1\v2\n", "t.txt:1:1: '1\\x0b2'" + kNamesHint},
    {"NumbersNul", kNumbers, std::string("7 1\0", 4), "t.txt:1:3: '1\\x00'" + kNamesHint},
    {"NumbersBackslash", kNumbers, "1\\2", "t.txt:1:1: '1\\\\2'" + kNamesHint},
    {"NumbersInvalidUtf8", kNumbers, "\xFF\xC3", "t.txt:1:1: '\\xff\\xc3'" + kNamesHint},
    {"NumbersC1Control", kNumbers,
     "\xC2\x9B"
     "1",
     "t.txt:1:1: '\\xc2\\x9b1'" + kNamesHint},
    {"NumbersUtf8ShownAsItIs", kNumbers, "1\ncaf\xC3\xA9", "t.txt:2:1: 'caf\xC3\xA9'" + kNamesHint},
    {"NumbersLongTokenCut", kNumbers, "1 " + std::string(60, 'x'),
     "t.txt:1:3: '" + std::string(40, 'x') + "...'" + kNamesHint},
    {"NumbersColumnAfterCrLf", kNumbers, "1 2\r\n3 x\r\n", "t.txt:2:3: 'x'" + kNamesHint},
    {"NumbersColumnAfterLoneCr", kNumbers, "1\r x", "t.txt:2:2: 'x'" + kNamesHint},
    {"NumbersColumnAfterByteOrderMark", kNumbers,
     "\xEF\xBB\xBF"
     "1 x",
     "t.txt:1:3: 'x'" + kNamesHint},
    {"NumbersByteOrderMarkNotFirst", kNumbers,
     "1\n\xEF\xBB\xBF"
     "2",
     "t.txt:2:1: '\xEF\xBB\xBF"
     "2'" +
         kNamesHint},
    {"NumbersSeparatedBlankInside",
     {Format::numbers, ',', false},
     "1,2 3\n",
     "t.txt:1:3: '2 3'" + kNamesHint},
    // onehot
    {"OnehotCellNotABit", kOnehot, "a,b\n1,2\n",
     "t.txt:2:3: '2' is not 0, 1, true, false or empty (the cell of item 'b')"},
    {"OnehotCellYes", kOnehot, "a\nyes\n",
     "t.txt:2:1: 'yes' is not 0, 1, true, false or empty (the cell of item 'a')"},
    {"OnehotTooFewCells", kOnehot, "a,b,c\n1,0\n",
     "t.txt:2:4: a row of 2 cells where the header has 3"},
    {"OnehotTooManyCells", kOnehot, "a,b\r\n1,0,1\r\n",
     "t.txt:2:5: a row of more cells than the header's 2"},
    {"OnehotEmptyName", kOnehot, "a,,c\n", "t.txt:1:3: an empty item name in the header"},
    {"OnehotEmptyFirstNameOfAnIndex", kOnehot, ",a,b\n0,1,0\n",
     "t.txt:1:1: an empty item name in the header"},
    {"OnehotQuotedEmptyName", kOnehot, "\"\"\n1\n", "t.txt:1:1: an empty item name in the header"},
    {"OnehotNamedTwice", kOnehot, "a,b, a\n",
     "t.txt:1:6: item 'a' is named twice in the header (columns 1 and 3)"},
    {"OnehotQuoteNotClosed", kOnehot, "x, \"a,b\n",
     "t.txt:1:4: a quoted name is not closed on its line"},
    {"OnehotLineEndInQuotes", kOnehot, "\"a\nb\",c\n",
     "t.txt:1:1: a quoted name is not closed on its line"},
    {"OnehotTextAfterQuote", kOnehot, "\"a\" x,b\n",
     "t.txt:1:5: text after the closing quote of a quoted name"},
    // tid-item
    {"TidItemOneColumn", kTidItem, "1 milk\n2\n",
     "t.txt:2:2: a line of one column; a tid-item line holds a transaction id and an item"},
    {"TidItemThreeColumns", kTidItem, "1 whole milk\n",
     "t.txt:1:9: 'milk' is a third column; a tid-item line holds a transaction id and an item (for "
     "names with blanks give --separator)"},
    {"TidItemThreeSeparatedColumns", kTidItemComma, "1,a,b\n",
     "t.txt:1:5: 'b' is a third column; a tid-item line holds a transaction id and an item"},
    {"TidItemEmptyItem", kTidItemComma, "1,a\n1, \n", "t.txt:2:3: an empty item"},
    {"TidItemEmptyId", kTidItemComma, " ,a\n", "t.txt:1:1: an empty transaction id"},
    {"TidItemQuotedEmptyId", kTidItemComma, "\"\",a\n", "t.txt:1:1: an empty transaction id"},
    // options that do not go together
    {"HeaderWithNames",
     {Format::names, 0, true},
     "a\n",
     "--header applies to --format tid-item only (a onehot file always has one)"},
    {"LineEndSeparator", {Format::names, '\n', false}, "a\n", "--separator cannot be a line end"},
    {"QuoteSeparatorInCsv",
     {Format::onehot, '"', false},
     "a\n",
     "--separator cannot be a double quote with --format onehot (it quotes names)"},
};

// Separate from GoodInputs because a fixture has one parameter type, and each table has its own
// struct.
class BadInputs : public testing::TestWithParam<BadCase> {};

TEST_P(BadInputs, AreRefusedEveryWayWithOneExactLine) {
  const BadCase& c = GetParam();
  const LoadedTransactions loaded = readEveryWay(c.bytes, c.options);
  EXPECT_EQ(loaded.error, c.error);
  // A refused input leaves nothing behind, not even the lines before the fault: "1 2\n3\n4
  // 2bread\n" has two good lines and must still give no transactions and no labels.
  EXPECT_EQ(loaded.list.numTransactions(), 0);
  EXPECT_EQ(loaded.labels.size(), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, BadInputs, testing::ValuesIn(kBadCases),
                         [](const testing::TestParamInfo<BadCase>& info) {
                           return std::string(info.param.name);
                         });

// A quoted name may be used in names mode only as text: the names format has
// no quoting, so a separator inside quotes still separates.
TEST(Quoting, IsOnlyForTheCsvFormats) {
  // Both commas separate here, so the text falls into "a then b" then c, with the quotes kept as
  // part of the names.
  const LoadedTransactions names = formats::parseTransactions("\"a,b\",c\n", "t.txt", kNamesComma);
  ASSERT_TRUE(names.ok()) << names.error;
  EXPECT_EQ(labelsOf(names.labels), (Labels{"\"a", "b\"", "c"}));
  // Here the quotes protect the comma and are then removed, leaving the single item a,b. Were the
  // comma to separate, b" would be a third column and the line would be refused.
  const LoadedTransactions tidItem =
      formats::parseTransactions("1,\"a,b\"\n", "t.txt", kTidItemComma);
  ASSERT_TRUE(tidItem.ok()) << tidItem.error;
  EXPECT_EQ(labelsOf(tidItem.labels), (Labels{"a,b"}));
}

}  // namespace
