// Tests of the csv and jsonl itemset files read back: what the streaming
// writer wrote reads back in each form (awkward and guarded names, numbers
// that are labels), a row that disagrees with itself is a rejection, a
// malformed one an error naming the line, and a file of another form or
// kind (itemsets or rules) is refused at its first line, by both readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/formats/messages.h"
#include "results/itemset_writer.h"
#include "results/read/itemset_file.h"
#include "results/read/rule_file.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::results;

namespace {

using Itemsets = std::vector<std::pair<std::vector<int>, std::int64_t>>;

// Runs the itemsets through the streaming writer into a string. They are added to the writer's
// first part, which is closed after the last add; finish comes after that and reports failure
// through its return value and error.
std::string written(const ItemLabels& labels, OutputFormat format, std::int64_t transactions,
                    const Itemsets& itemsets) {
  std::string text;
  ItemsetWriter writer(
      labels, format, transactions,
      [&text](std::string_view bytes) {
        text.append(bytes);
        // The sink answers 0 for bytes it has taken; with that answer finish is expected to
        // succeed.
        return 0;
      },
      "memory");
  for (const auto& [items, support] : itemsets) writer.first().add(items, support);
  writer.close(writer.first());
  std::string error;
  EXPECT_TRUE(writer.finish(error)) << error;
  return text;
}

// What a read gave, with the line numbers used for the order and then dropped, so that the
// itemsets compare directly with the list that was written.
struct Read {
  ItemsetFileRead result;
  Itemsets itemsets;  // items ascending, in the order of their lines
  std::vector<std::string> rejections;
};

// labels must outlive the call only, as the result holds copies. Tests whose rows carry a relative
// support that has to agree with the support pass the number of transactions as well.
Read parse(const std::string& text, const ItemLabels& labels, OutputFormat format,
           std::int64_t transactions = 0, CsvNames names = CsvNames::guarded) {
  ReportedItemsets out(labels.size(), &labels);
  ReadForm form;
  form.format = format;
  form.names = names;
  form.transactions = transactions;
  // The order inside the braces matters: a braced list is evaluated from left to right, so
  // parseItemsets has filled out before its rejections are copied.
  Read read{parseItemsets(text, "r", out, form), {}, out.rejections()};
  // The line comes first in the pair, so a plain sort puts the itemsets in the order of the file.
  std::vector<std::pair<std::int64_t, std::pair<std::vector<int>, std::int64_t>>> lines;
  out.table().forEach([&](std::span<const int> items, std::int64_t support, std::int64_t line) {
    lines.push_back({line, {{items.begin(), items.end()}, support}});
  });
  std::ranges::sort(lines);
  for (auto& [line, itemset] : lines) read.itemsets.push_back(itemset);
  return read;
}

// Puts the items within an itemset in ascending order, as the reader gives them, and leaves the
// order of the itemsets alone. {6, 0} as written is expected back as {0, 6}.
Itemsets sorted(Itemsets itemsets) {
  for (auto& [items, support] : itemsets) std::ranges::sort(items);
  return itemsets;
}

TEST(ItemsetRows, WhatTheWriterWroteReadsBackInCsvAndJsonl) {
  // Names chosen to collide with the syntax around them: blanks, commas, quotes and a tab, and
  // beginnings such as = and - that the guarded form marks with an apostrophe. Two names start
  // with an apostrophe themselves, so removing the mark must not shorten them. The last name is
  // empty and must stay distinct from the empty itemset, which is why {11} and {} are both
  // written.
  const ItemLabels names =
      ItemLabels::names({"milk", "whole milk", "a,b", "say \"hi\"", "tab\there", "caf\xc3\xa9",
                         "=cmd|'/Ccalc'!A0", "-x", "'=y", "'tis", "size(L)", ""});
  const Itemsets sets = {{{0}, 9},          {{0, 1}, 7},      {{2, 3, 4}, 3}, {{6, 0}, 2},
                         {{7}, 4},          {{8, 9, 10}, 1},  {{11}, 2},      {{}, 12},
                         {{5, 6, 7, 8}, 1}, {{9, 8, 7, 6}, 1}};
  const ItemLabels numbers = ItemLabels::numbers({5, 7, 2000000000});
  // The labels are 5, 7 and 2000000000, so item 2 is written as 2000000000 and must come back as
  // 2. Item numbers and labels differ throughout, and mixing them up would show.
  const Itemsets numberSets = {{{0}, 3}, {{0, 2}, 2}, {{2, 1, 0}, 1}, {{}, 3}};
  for (OutputFormat format : {OutputFormat::csv, OutputFormat::jsonl}) {
    // Names are read in the same form they were written in; the form is given to the writer and to
    // parse.
    for (CsvNames form : {CsvNames::guarded, CsvNames::raw}) {
      std::string text;
      // Built here and not through written, which has no parameter for the form of the names.
      ItemsetWriter writer(
          names, format, 12,
          [&text](std::string_view bytes) {
            text.append(bytes);
            return 0;
          },
          "memory", {}, form);
      for (const auto& [items, support] : sets) writer.first().add(items, support);
      writer.close(writer.first());
      std::string error;
      ASSERT_TRUE(writer.finish(error)) << error;
      const Read read = parse(text, names, format, 12, form);
      ASSERT_TRUE(read.result.ok) << read.result.error << "\n" << text;
      EXPECT_EQ(read.itemsets, sorted(sets)) << text;
      // What is streamed is evaluated only when the expectation fails, so front is not called on
      // an empty list.
      EXPECT_TRUE(read.rejections.empty()) << read.rejections.front();
    }
    // The empty itemset has support 3 of 3 transactions, a relative support of 1; {0, 2} has two
    // thirds, which must survive being written as decimal text and compared again.
    const Read read = parse(written(numbers, format, 3, numberSets), numbers, format, 3);
    ASSERT_TRUE(read.result.ok) << read.result.error;
    EXPECT_EQ(read.itemsets, sorted(numberSets));
  }
}

// One faulty row, set between two good ones, and how it must be answered.
struct RowCase {
  const char* name;
  OutputFormat format;
  std::string row;       // after the header, for csv
  std::string expected;  // in the error, or in the one rejection
  bool error;            // the file is refused, rather than the row rejected
};

// Lets gtest print the case by its name instead of its bytes.
std::ostream& operator<<(std::ostream& out, const RowCase& c) { return out << c.name; }

class ItemsetRowFault : public testing::TestWithParam<RowCase> {};

TEST_P(ItemsetRowFault, IsARejectionOrAnErrorNamingTheLine) {
  const RowCase& c = GetParam();
  const ItemLabels labels = ItemLabels::names({"milk", "bread", "=x"});
  const std::string header =
      c.format == OutputFormat::csv ? "items,size,support,relativeSupport\n" : "";
  const std::string good = c.format == OutputFormat::csv
                               ? "milk,1,3,0.75\n"
                               : "{\"items\":[\"milk\"],\"size\":1,\"support\":3,"
                                 "\"relativeSupport\":0.75}\n";
  const Read read = parse(header + good + c.row + "\n" + good, labels, c.format, 4);
  const std::size_t line = c.format == OutputFormat::csv ? 3 : 2;
  if (c.error) {
    EXPECT_FALSE(read.result.ok);
    // rfind with position 0 can match only at the very start, so this tests a prefix: the message
    // must begin with the name and the line.
    EXPECT_EQ(read.result.error.rfind("r, line " + std::to_string(line) + ": ", 0), 0u)
        << read.result.error;
    EXPECT_NE(read.result.error.find(c.expected), std::string::npos) << read.result.error;
    // An error ends the reading, so the row after the fault is not expected to be filed.
    return;
  }
  ASSERT_TRUE(read.result.ok) << read.result.error;
  ASSERT_EQ(read.rejections.size(), 1u);
  EXPECT_EQ(read.rejections[0].rfind("line " + std::to_string(line) + ": ", 0), 0u)
      << read.rejections[0];
  EXPECT_NE(read.rejections[0].find(c.expected), std::string::npos) << read.rejections[0];
  // Both good rows hold the same itemset and both are kept, each with its line.
  EXPECT_EQ(read.itemsets.size(), 2u) << "the rows around it are read";
}

constexpr OutputFormat kCsv = OutputFormat::csv;
constexpr OutputFormat kJsonl = OutputFormat::jsonl;

// A row that parses but contradicts itself or names an unknown item is a rejection; one that does
// not parse refuses the file. With both faults the error wins: "eggs,x,2,0.5" has an unknown item
// and a size that is no number. The relative support is worked out from the transactions, so 2 of
// 4 is 0.5 and a row saying 0.4 is wrong. JsonWrongRelative has its keys in another order, which
// is accepted: only its value 0.25 is at fault.
INSTANTIATE_TEST_SUITE_P(
    Rows, ItemsetRowFault,
    testing::Values(
        RowCase{"CsvWrongSize", kCsv, "milk bread,3,2,0.5", "wrong size: {milk bread} has 2 items",
                false},
        RowCase{"CsvWrongRelative", kCsv, "bread,1,2,0.4",
                "wrong relative support: {bread} with support 2 of 4 transactions has 0.5, the "
                "row says 0.4",
                false},
        RowCase{"CsvUnknownItem", kCsv, "milk eggs,2,2,0.5", "unknown item: \"eggs\"", false},
        RowCase{"CsvGuardedUnknown", kCsv, "'=y,1,2,0.5", "unknown item: \"=y\"", false},
        RowCase{"CsvTooFewFields", kCsv, "milk,1,2", "3 fields; an itemset row has 4", true},
        RowCase{"CsvUnclosedQuote", kCsv, "\"milk,1,2,0.5", "a quoted field is not closed", true},
        RowCase{"CsvBadSupport", kCsv, "milk,1,two,0.5", "support \"two\" is not a whole number",
                true},
        RowCase{"CsvNegativeSize", kCsv, "milk,-1,2,0.5", "size \"-1\" is not a whole number",
                true},
        RowCase{"CsvBadRelative", kCsv, "milk,1,2,half", "relativeSupport \"half\" is not a number",
                true},
        RowCase{"CsvUnknownOutweighedByABadNumber", kCsv, "eggs,x,2,0.5",
                "size \"x\" is not a whole number", true},
        RowCase{"JsonWrongSize", kJsonl,
                "{\"items\":[\"bread\"],\"size\":2,\"support\":2,\"relativeSupport\":0.5}",
                "wrong size: {bread} has 1 item, the row says 2", false},
        RowCase{"JsonWrongRelative", kJsonl,
                "{\"relativeSupport\":0.25,\"support\":2,\"size\":1,\"items\":[\"bread\"]}",
                "wrong relative support", false},
        RowCase{"JsonUnknownItem", kJsonl,
                "{\"items\":[\"eggs\"],\"size\":1,\"support\":2,\"relativeSupport\":0.5}",
                "unknown item: \"eggs\"", false},
        RowCase{"JsonMissingKey", kJsonl, "{\"items\":[\"bread\"],\"size\":1,\"support\":2}",
                "not a JSON itemset object: no key relativeSupport", true},
        RowCase{"JsonUnknownKey", kJsonl,
                "{\"items\":[],\"size\":0,\"support\":4,\"relativeSupport\":1,\"x\":1}",
                "unknown key \"x\"", true},
        RowCase{"JsonKeyTwice", kJsonl,
                "{\"items\":[],\"items\":[],\"size\":0,\"support\":4,\"relativeSupport\":1}",
                "the key items twice", true},
        RowCase{"JsonNotClosed", kJsonl, "{\"items\":[\"bread\"],\"size\":1", "expected", true},
        RowCase{"JsonTextAfter", kJsonl,
                "{\"items\":[],\"size\":0,\"support\":4,\"relativeSupport\":1} x",
                "text after the object", true},
        RowCase{"JsonItemNotANumber", kJsonl,
                "{\"items\":[true],\"size\":1,\"support\":2,\"relativeSupport\":0.5}",
                "expected a number", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ItemsetRows, TheCsvHeaderIsRequiredOnTheFirstLineAndTheEmptyItemsetReads) {
  const ItemLabels labels = ItemLabels::identity(3);
  // A well-formed row in place of the header, refused all the same: without the header the first
  // row would otherwise be lost or misread.
  Read read = parse("1,1,2,0.5\n", labels, kCsv);
  EXPECT_FALSE(read.result.ok);
  EXPECT_EQ(read.result.error, "r, line 1: expected the header items,size,support,relativeSupport");
  // A byte order mark, CRLF, blank lines and the empty itemset's empty cell.
  read = parse("\xEF\xBB\xBFitems,size,support,relativeSupport\r\n\r\n,0,4,1\r\n2 0,2,1,0.25\r\n",
               labels, kCsv, 4);
  ASSERT_TRUE(read.result.ok) << read.result.error;
  // The row ",0,4,1" has an empty items cell and size 0, so it is the empty itemset with support 4
  // of 4. "2 0" is put in ascending order, and 1 of 4 is 0.25.
  EXPECT_EQ(read.itemsets, (Itemsets{{{}, 4}, {{0, 2}, 1}}));
}

// Bytes in messages are escaped as the transaction readers escape theirs:
// well-formed UTF-8 as it is, everything else unprintable as \xHH.
TEST(ItemsetRows, MessagesShowBytesAsTheTransactionReadersDo) {
  const ItemLabels labels = ItemLabels::names({"milk"});
  // Four kinds of bytes in one name: the two bytes of a well-formed UTF-8 letter stay as they are,
  // \xff and \x01 are shown as escapes, and the backslash is doubled so that it cannot be taken
  // for the start of one.
  const std::string token = "caf\xc3\xa9\xff\x01\\x";
  for (OutputFormat format : {OutputFormat::text, OutputFormat::csv}) {
    const std::string text = format == OutputFormat::text
                                 ? token + " (2)\n"
                                 : "items,size,support,relativeSupport\n" + token + ",1,2,0.5\n";
    const Read read = parse(text, labels, format);
    ASSERT_TRUE(read.result.ok) << read.result.error;
    ASSERT_EQ(read.rejections.size(), 1u);
    EXPECT_NE(read.rejections[0].find("unknown item: \"caf\xc3\xa9\\xff\\x01\\\\x\""),
              std::string::npos)
        << read.rejections[0];
    // Ties the message to the function the transaction readers use. Leaving out the first
    // character, it takes 14 bytes: five for the name up to the accented letter, four for each of
    // the two escapes, and one backslash.
    EXPECT_NE(read.rejections[0].find(formats::showToken(token).substr(1, 14)), std::string::npos);
  }
  // A malformed line's message too, cut after 24 bytes.
  const Read read = parse("milk (\xff" + std::string(30, 'x') + ")\n", labels, OutputFormat::text);
  // The token has 31 bytes. The limit counts bytes of the input and not characters shown: \xff is
  // one byte though it takes four characters, so 23 of the 30 x fit before the dots.
  EXPECT_EQ(read.result.error,
            "r, line 1: support \"\\xff" + std::string(23, 'x') + "...\" is not a whole number");
}

// jsonl writes bytes that are not UTF-8 as U+FFFD: such a name reads back
// when one label alone reads so, and is named ambiguous when several do.
TEST(ItemsetRows, JsonlNamesThatWereNotUtf8ReadBackUnlessAmbiguous) {
  // Once written, item 0 reads as a and U+FFFD, which no other label does, so it is found. Items 1
  // and 2 both turn into b and U+FFFD and cannot be told apart. Item 3 is U+FFFD itself, valid
  // UTF-8, and matches exactly.
  const ItemLabels labels = ItemLabels::names({"a\xff", "b\xfe", "b\xfd", "\xef\xbf\xbd"});
  const Itemsets sets = {{{0}, 2}, {{3}, 1}};
  const Read read = parse(written(labels, OutputFormat::jsonl, 2, sets), labels, kJsonl, 2);
  ASSERT_TRUE(read.result.ok) << read.result.error;
  EXPECT_EQ(read.itemsets, sets) << "U+FFFD itself is a name of its own";
  // A guess between items 1 and 2 could file the support under the wrong one, so the row becomes a
  // rejection.
  const Read ambiguous = parse(written(labels, OutputFormat::jsonl, 2, {{{1}, 2}}), labels, kJsonl);
  ASSERT_EQ(ambiguous.rejections.size(), 1u);
  EXPECT_NE(ambiguous.rejections[0].find("ambiguous item: \"b\xef\xbf\xbd\" stands for several"),
            std::string::npos)
      << ambiguous.rejections[0];
}

// A first line, the form the caller claims it has, and the single message expected.
struct Sniff {
  const char* name;
  std::string firstLine;
  OutputFormat given;
  // Chooses the reader: parseRules when true, parseItemsets when false.
  bool rules;
  std::string expected;  // "" : read as that form
};

std::ostream& operator<<(std::ostream& out, const Sniff& s) { return out << s.name; }

class FormSniff : public testing::TestWithParam<Sniff> {};

// Both readers refuse the whole file with one line, before any problem per line.
TEST_P(FormSniff, RefusesAFileOfAnotherFormOrKindAtItsFirstLine) {
  // The first line is written twice, so a reader that went on line by line would have more than
  // one chance to report a problem.
  const Sniff& s = GetParam();
  const ItemLabels labels = ItemLabels::identity(4);
  // Blank lines before it are skipped (csv has its header on line 1).
  const std::string text =
      (s.given == OutputFormat::csv ? "" : " \n") + s.firstLine + "\n" + s.firstLine + "\n";
  std::string error;
  if (s.rules) {
    // Drops the rules and counts the problems, which parseRules reports through this receiver and
    // not in its result.
    struct Ignore final : RuleReceiver {
      void rule(const ReadRule&) override {}
      void problem(std::int64_t, const std::string&) override { ++problems; }
      int problems = 0;
    } ignore;
    const RuleFileRead read = parseRules(text, "r", ReadForm{s.given}, &labels, ignore);
    error = read.error;
    if (!read.ok) {
      // The refusal must stand alone: had a line been tried as a rule before the form was
      // recognised, the receiver would have heard of it.
      EXPECT_EQ(ignore.problems, 0);
    }
  } else {
    error = parse(text, labels, s.given).result.error;
  }
  // Such a text may still fail for its own faults; it only must not be taken for another form or
  // kind.
  if (s.expected.empty()) {
    EXPECT_EQ(error.find("looks like"), std::string::npos) << error;
  } else {
    // The message names the file without a line, because it is about the file as a whole.
    EXPECT_EQ(error, "r: " + s.expected);
  }
}

// The header of a csv rule file, used for both kinds of mismatch: as csv given to the itemset
// reader the kind is wrong, as text given to the rule reader the form is.
const std::string kCsvRules =
    "antecedent,consequent,support,relativeSupport,confidence,lift,leverage,conviction,zhang";

// A wrong form is answered with the --output-format to give, a wrong kind with adding or leaving
// out --rules. The last three rows guard against false alarms: "{1 3} (2)" and "{milk} (2)" open
// with a brace like jsonl but have no quoted key after it, and "1;3;2" has neither a support in
// parentheses nor a known header.
INSTANTIATE_TEST_SUITE_P(
    Files, FormSniff,
    testing::Values(
        Sniff{"CsvAsText", "items,size,support,relativeSupport", OutputFormat::text, false,
              "this looks like a csv file; give --output-format csv"},
        Sniff{"JsonlAsText", "{\"items\":[1],\"size\":1,\"support\":2,\"relativeSupport\":1}",
              OutputFormat::text, false,
              "this looks like a jsonl file; give --output-format jsonl"},
        Sniff{"TextAsCsv", "1 3 (2)", OutputFormat::csv, false,
              "this looks like a text file; give --output-format text (the default)"},
        Sniff{"JsonlAsCsv", "{\"items\":[1],\"size\":1,\"support\":2,\"relativeSupport\":1}",
              OutputFormat::csv, false, "this looks like a jsonl file; give --output-format jsonl"},
        Sniff{"CsvRulesAsItemsets", kCsvRules, OutputFormat::csv, false,
              "this looks like a rule file; give --rules to check rules"},
        Sniff{"TextRulesAsItemsets", "1 -> 2 (support 2, confidence 1)", OutputFormat::text, false,
              "this looks like a rule file; give --rules to check rules"},
        Sniff{"JsonlRulesAsItemsets", "{\"antecedent\":[1],\"consequent\":[2]}",
              OutputFormat::jsonl, false,
              "this looks like a rule file; give --rules to check rules"},
        Sniff{"CsvRulesAsTextRules", kCsvRules, OutputFormat::text, true,
              "this looks like a csv file; give --output-format csv"},
        Sniff{"JsonlRulesAsTextRules", "{\"antecedent\":[1],\"consequent\":[2]}",
              OutputFormat::text, true, "this looks like a jsonl file; give --output-format jsonl"},
        Sniff{"TextItemsetsAsRules", "1 3 (2)", OutputFormat::text, true,
              "this looks like an itemset file; leave out --rules to check itemsets"},
        Sniff{"CsvItemsetsAsRules", "items,size,support,relativeSupport", OutputFormat::csv, true,
              "this looks like an itemset file; leave out --rules to check itemsets"},
        // Another tool's text may look like anything: only csv and jsonl show themselves.
        Sniff{"OddTextAsText", "{1 3} (2)", OutputFormat::text, false, ""},
        Sniff{"GarbageAsCsv", "1;3;2", OutputFormat::csv, false, ""},
        Sniff{"NamesInBracesAsText", "{milk} (2)", OutputFormat::text, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
