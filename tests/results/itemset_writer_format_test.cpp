// Tests of the bytes the itemset writer gives in each format: numbers and
// awkward names against hand-written lines, and the reuse of a prefix's
// text checked against lines formatted one by one from scratch.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/item_labels.h"
#include "results/formatting.h"
#include "results/itemset_writer.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::results;

namespace {

using Itemsets = std::vector<std::pair<std::vector<int>, std::int64_t>>;

// Everything written into one part, as the destination receives it.
std::string write(const ItemLabels& labels, OutputFormat format, std::int64_t transactions,
                  const Itemsets& itemsets) {
  // The sink appends here by reference. It is declared before the writer and so outlives it, which
  // keeps the reference valid for as long as the writer can call the sink.
  std::string text;
  ItemsetWriter writer(
      labels, format, transactions,
      [&text](std::string_view bytes) {
        text.append(bytes);
        // Zero tells the writer that the bytes were taken; any other value is treated as an errno
        // and fails the output.
        return 0;
      },
      "memory");
  for (const auto& [items, support] : itemsets) writer.first().add(items, support);
  // Nothing can be added to the part after this: add() on a closed part throws std::logic_error.
  writer.close(writer.first());
  std::string error;
  EXPECT_TRUE(writer.finish(error)) << error;
  EXPECT_EQ(writer.itemsets(), itemsets.size());
  // Counts every byte delivered, so for CSV the header line is included although it belongs to no
  // itemset.
  EXPECT_EQ(writer.bytes(), text.size());
  return text;
}

// The awkward names the formats must keep apart.
ItemLabels awkward() {
  // The position of a name is its item number, which kAwkwardSets uses. A name put in the middle
  // would shift the ones after it and change the expected lines of all three formats.
  return ItemLabels::names({
      "milk",         // 0
      "whole milk",   // 1
      "a,b",          // 2
      "say \"hi\"",   // 3
      "tab\there",    // 4
      "caf\xc3\xa9",  // 5
      "\xff\xfex",    // 6: not UTF-8
      "ctl\x01\x7f",  // 7
      "size(L)",      // 8
      "",             // 9
      "cr\rlf\n",     // 10
      " lead",        // 11
  });
}

// The first sets grow by one item and {0, 3} then falls back to sharing only item 0, so prefix
// reuse is covered with quoted names as well. The tests pass 8 transactions, which makes each
// relative support a whole number of eighths with a short exact decimal, such as 5/8 = 0.625.
const Itemsets kAwkwardSets = {
    {{0}, 5},    {{0, 1}, 4},      {{0, 1, 2}, 2}, {{0, 3}, 3}, {{4, 5, 6}, 1},
    {{7, 8}, 8}, {{9, 10, 11}, 2}, {{2}, 6},       {{}, 8},
};

TEST(ItemsetWriterFormat, TextOfNumbersIsTheFamiliarLine) {
  // The empty itemset comes out as "(10)", without the blank that otherwise parts the items from
  // the support.
  const Itemsets sets = {{{1}, 9}, {{1, 3}, 7}, {{1, 3, 5}, 2480}, {{}, 10}};
  EXPECT_EQ(write(ItemLabels::identity(6), OutputFormat::text, 10, sets),
            "1 (9)\n1 3 (7)\n1 3 5 (2480)\n(10)\n");
  // Far-apart numbers are written as the file called them.
  EXPECT_EQ(write(ItemLabels::numbers({5, 2000000000}), OutputFormat::text, 4, {{{0, 1}, 3}}),
            "5 2000000000 (3)\n");
  EXPECT_EQ(write(ItemLabels::identity(3), OutputFormat::text, 4, {}), "");
}

TEST(ItemsetWriterFormat, CsvOfNumbersHasAHeaderSizeAndRelativeSupport) {
  // The division is not capped at 1: support 9 of 3 transactions gives 3, written without a
  // decimal point. 7/3 gets as many digits as it takes to read back the same double. The empty
  // itemset leaves its field empty, so its line starts with the comma.
  const Itemsets sets = {{{1}, 9}, {{1, 3}, 7}, {{1, 3, 5}, 1}, {{}, 3}};
  EXPECT_EQ(write(ItemLabels::identity(6), OutputFormat::csv, 3, sets),
            "items,size,support,relativeSupport\n"
            "1,1,9,3\n"
            "1 3,2,7,2.3333333333333335\n"
            "1 3 5,3,1,0.3333333333333333\n"
            ",0,3,1\n");
  // The header is written even when no itemset follows, unlike the text format, which then stays
  // empty.
  EXPECT_EQ(write(ItemLabels::identity(3), OutputFormat::csv, 4, {}),
            "items,size,support,relativeSupport\n");
}

TEST(ItemsetWriterFormat, JsonlOfNumbersKeepsItemsAsNumbers) {
  // Items that are numbers appear as bare JSON numbers; only names are put in quotes.
  const Itemsets sets = {{{1, 3, 5}, 7}, {{}, 10}};
  EXPECT_EQ(write(ItemLabels::numbers({0, 1, 2, 3, 4, 5}), OutputFormat::jsonl, 10, sets),
            "{\"items\":[1,3,5],\"size\":3,\"support\":7,\"relativeSupport\":0.7}\n"
            "{\"items\":[],\"size\":0,\"support\":10,\"relativeSupport\":1}\n");
  // No transactions: the relative support is 0, never a division by zero.
  EXPECT_EQ(write(ItemLabels::identity(2), OutputFormat::jsonl, 0, {{{1}, 0}}),
            "{\"items\":[1],\"size\":1,\"support\":0,\"relativeSupport\":0}\n");
}

TEST(ItemsetWriterFormat, TextOfAwkwardNamesQuotesTheTokensThatWouldMislead) {
  // Quoted are names that are empty or hold a blank, a quote, a control character or a
  // parenthesis. "size(L)" needs it because the reader accepts a support with no blank before it,
  // as in "1 2(5)". A comma means nothing in this format, so a,b stays bare, and bytes that are
  // not UTF-8 pass through unchanged.
  EXPECT_EQ(write(awkward(), OutputFormat::text, 8, kAwkwardSets),
            "milk (5)\n"
            "milk \"whole milk\" (4)\n"
            "milk \"whole milk\" a,b (2)\n"
            "milk \"say \\\"hi\\\"\" (3)\n"
            "\"tab\\there\" caf\xc3\xa9 \xff\xfex (1)\n"
            "\"ctl\\x01\\x7f\" \"size(L)\" (8)\n"
            "\"\" \"cr\\rlf\\n\" \" lead\" (2)\n"
            "a,b (6)\n"
            "(8)\n");
}

TEST(ItemsetWriterFormat, CsvOfAwkwardNamesQuotesTheItemsFieldAsRfc4180) {
  // Two layers of quoting: the list is first built as in the text format, then quoted as one CSV
  // field. So say "hi" becomes "say \"hi\"", and then each of those quotes is doubled. A lone a,b
  // is quoted only by the second layer, for its comma. Line ends inside names are already escaped
  // by the first, so each record stays on one line.
  EXPECT_EQ(write(awkward(), OutputFormat::csv, 8, kAwkwardSets),
            "items,size,support,relativeSupport\n"
            "milk,1,5,0.625\n"
            "\"milk \"\"whole milk\"\"\",2,4,0.5\n"
            "\"milk \"\"whole milk\"\" a,b\",3,2,0.25\n"
            "\"milk \"\"say \\\"\"hi\\\"\"\"\"\",2,3,0.375\n"
            "\"\"\"tab\\there\"\" caf\xc3\xa9 \xff\xfex\",3,1,0.125\n"
            "\"\"\"ctl\\x01\\x7f\"\" \"\"size(L)\"\"\",2,8,1\n"
            "\"\"\"\"\" \"\"cr\\rlf\\n\"\" \"\" lead\"\"\",3,2,0.25\n"
            "\"a,b\",1,6,0.75\n"
            ",0,8,1\n");
}

TEST(ItemsetWriterFormat, JsonlOfAwkwardNamesIsValidJsonWithReplacementForBadBytes) {
  EXPECT_EQ(
      write(awkward(), OutputFormat::jsonl, 8, kAwkwardSets),
      "{\"items\":[\"milk\"],\"size\":1,\"support\":5,\"relativeSupport\":0.625}\n"
      "{\"items\":[\"milk\",\"whole milk\"],\"size\":2,\"support\":4,\"relativeSupport\":0.5}\n"
      "{\"items\":[\"milk\",\"whole milk\",\"a,b\"],\"size\":3,\"support\":2,"
      "\"relativeSupport\":0.25}\n"
      "{\"items\":[\"milk\",\"say \\\"hi\\\"\"],\"size\":2,\"support\":3,"
      "\"relativeSupport\":0.375}\n"
      "{\"items\":[\"tab\\there\",\"caf\xc3\xa9\",\"\\ufffd\\ufffdx\"],\"size\":3,"
      "\"support\":1,\"relativeSupport\":0.125}\n"
      "{\"items\":[\"ctl\\u0001\\u007f\",\"size(L)\"],\"size\":2,\"support\":8,"
      "\"relativeSupport\":1}\n"
      "{\"items\":[\"\",\"cr\\rlf\\n\",\" lead\"],\"size\":3,\"support\":2,"
      "\"relativeSupport\":0.25}\n"
      "{\"items\":[\"a,b\"],\"size\":1,\"support\":6,\"relativeSupport\":0.75}\n"
      "{\"items\":[],\"size\":0,\"support\":8,\"relativeSupport\":1}\n");
}

// One line from scratch, by the shared pieces, for comparison with the
// writer's reuse of the previous line's text.
std::string lineFromScratch(const ItemLabels& labels, OutputFormat format, std::int64_t n,
                            const std::vector<int>& items, std::int64_t support) {
  std::string line;
  // Needs n above zero; the writer's own rule for no transactions is not repeated here.
  const double relative = static_cast<double>(support) / static_cast<double>(n);
  if (format == OutputFormat::text) {
    appendItemList(line, items, labels);
    line += items.empty() ? "(" : " (";
    appendInteger(line, support);
    return line + ")\n";
  }
  // Any format other than text ends up here and is written as CSV, so this must not be called for
  // jsonl. The list is completed in its own string first, because whether the field needs quotes
  // depends on all of it.
  std::string list;
  appendItemList(list, items, labels);
  appendCsvField(line, list);
  line += ',' + std::to_string(items.size()) + ',' + std::to_string(support) + ',';
  appendDouble(line, relative);
  return line + '\n';
}

TEST(ItemsetWriterFormat, PrefixReuseIsRightWhenTheNextItemsetIsShorterEqualLongerOrUnrelated) {
  // Plain names are mixed with ones holding a blank, a comma or a quote, so the CSV field has to
  // gain and lose its outer quotes from one line to the next even where the items' text is reused.
  const ItemLabels labels = ItemLabels::names(
      {"i0", "item one", "i,2", "i3", "i\"4", "i5", "i6", "i7", "i8", "i9", "i10", "i11"});
  Itemsets sets = {
      {{0, 1, 2}, 5},     // first
      {{0, 1, 2}, 5},     // equal, same support
      {{0, 1, 2}, 6},     // equal, other support
      {{0, 1, 2, 3}, 4},  // longer by one
      {{0, 1}, 4},        // shorter, a prefix of the last
      {{0, 1, 4, 5}, 3},  // longer, shares two
      {{0, 4}, 3},        // shorter, shares one
      {{5, 6, 7}, 2},     // shares nothing
      {{}, 9},            // empty
      {{5}, 2},           // after the empty one
      {{5, 6, 7, 8, 9, 10, 11}, 1},
      {{5, 6, 7, 8, 9, 10, 3}, 1},  // the last item differs
      {{6, 6}, 1},                  // a repeated item is written as given
      {{11, 10, 9}, 1},             // items in the order given, not sorted
      {{11, 10, 9}, 1},
  };
  // And a long random walk, as a depth-first search delivers.
  std::mt19937 random(7);
  std::vector<int> current;
  for (int i = 0; i < 3000; ++i) {
    // 0 drops the last item, 1 cuts to a random shorter length, 2 replaces the last item and 3
    // appends one. Taking the remainder of the raw generator output, which the standard fixes for
    // a given seed, makes the walk the same with every library.
    const unsigned step = random() % 4;
    if (step == 0 && !current.empty()) current.pop_back();
    if (step == 1 && current.size() > 1) current.resize(random() % current.size());
    if (step == 2 && !current.empty()) current.back() = static_cast<int>(random() % 12);
    // Also refills a set that the steps above have emptied, so the walk never records an empty
    // itemset; that case comes from the fixed list.
    if (step == 3 || current.empty()) current.push_back(static_cast<int>(random() % 12));
    // Supports run from 1 to 300, matching the 300 transactions used below.
    sets.emplace_back(current, 1 + static_cast<int>(random() % 300));
  }
  // jsonl is absent because lineFromScratch cannot build its lines.
  for (OutputFormat format : {OutputFormat::text, OutputFormat::csv}) {
    std::string expected =
        format == OutputFormat::csv ? "items,size,support,relativeSupport\n" : "";
    for (const auto& [items, support] : sets) {
      expected += lineFromScratch(labels, format, 300, items, support);
    }
    EXPECT_EQ(write(labels, format, 300, sets), expected) << outputFormatName(format);
  }
}

TEST(ItemsetWriterFormat, AnItemWithoutALabelIsRefusedAndTheLinesAfterItStayRight) {
  std::string text;
  ItemsetWriter writer(
      ItemLabels::identity(4), OutputFormat::text, 10,
      [&text](std::string_view bytes) {
        text.append(bytes);
        return 0;
      },
      "memory");
  ItemsetReceiver::Part& part = writer.first();
  part.add(std::vector<int>{0, 1, 2}, 3);
  // identity(4) labels the items 0 to 3, so 4 is the first one without a label. It comes after 0
  // and 1, which the line before shares, so the refusal falls in the middle of an itemset whose
  // prefix could be reused.
  EXPECT_THROW(part.add(std::vector<int>{0, 1, 4}, 3), std::out_of_range);
  EXPECT_THROW(part.add(std::vector<int>{0, -1}, 3), std::out_of_range);
  // Shares {0, 1} with the last accepted line. Had a refused itemset left traces in the remembered
  // prefix, this line or the shorter one after it would come out wrong.
  part.add(std::vector<int>{0, 1, 3}, 2);
  part.add(std::vector<int>{0, 1}, 2);
  writer.close(part);
  std::string error;
  // A refused itemset throws to its caller but does not fail the output, and no part of it reaches
  // the text.
  ASSERT_TRUE(writer.finish(error)) << error;
  EXPECT_EQ(text, "0 1 2 (3)\n0 1 3 (2)\n0 1 (2)\n");
}

}  // namespace
