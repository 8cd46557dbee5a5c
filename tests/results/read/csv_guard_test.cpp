// Tests of the guard csv cells of items get against spreadsheets: the rule
// on the exact bytes, the way back, and the itemset writer's cells (with the
// reuse of a prefix's text) against cells made one by one from scratch.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "data/item_labels.h"
#include "results/formatting.h"
#include "results/itemset_writer.h"
#include "results/read/item_list.h"

using namespace apriori::data;
using namespace apriori::results;

namespace {

struct GuardCase {
  std::string token;  // the first token of an item list
  bool guarded;
};

TEST(CsvGuard, TheSixLeadingBytesAndQuotesBeforeThemNeedTheGuard) {
  const std::vector<GuardCase> cases = {
      {"=cmd|'/Ccalc'!A0", true},
      {"+1", true},
      {"-x", true},
      {"@SUM(A1)", true},
      {"\tx", true},
      {"\rx", true},
      {"'=x", true},    // a guard written by hand, or a name that starts so: guarded again
      {"''+x", true},   // any number of quotes
      {"'tis", false},  // a quote before anything else is no formula
      {"'", false},
      {"''", false},
      {"milk", false},
      {"a=b", false},            // only the first byte counts
      {"\"=x y\"", false},       // a quoted token starts with a double quote
      {"\xef\xbc\x9dx", false},  // a full-width equals sign is a letter to a spreadsheet
      {"", false},
  };
  for (const GuardCase& c : cases) {
    EXPECT_EQ(csvCellNeedsGuard(c.token), c.guarded) << c.token;
    // The way back takes exactly the guard off, and only a guard.
    if (c.guarded) {
      EXPECT_EQ(csvCellUnguarded("'" + c.token), c.token);
    } else {
      EXPECT_EQ(csvCellUnguarded(c.token), c.token);
      EXPECT_EQ(csvCellUnguarded("'" + c.token), "'" + c.token);
    }
  }
}

TEST(CsvGuard, ACellIsGuardedInsideItsQuotesUnlessRaw) {
  const ItemLabels labels = ItemLabels::names({"=cmd|'/Ccalc'!A0", "milk", "-x", "say \"hi\""});
  const auto cell = [&](std::vector<int> items, CsvNames names) {
    std::string out;
    appendCsvItemCell(out, items, labels, names);
    return out;
  };
  EXPECT_EQ(cell({0, 1}, CsvNames::guarded), "\"'=cmd|'/Ccalc'!A0 milk\"");
  EXPECT_EQ(cell({0, 1}, CsvNames::raw), "=cmd|'/Ccalc'!A0 milk");
  EXPECT_EQ(cell({1, 0}, CsvNames::guarded), "milk =cmd|'/Ccalc'!A0");  // not at the start
  EXPECT_EQ(cell({2}, CsvNames::guarded), "\"'-x\"");
  EXPECT_EQ(cell({2, 3}, CsvNames::guarded), "\"'-x \"\"say \\\"\"hi\\\"\"\"\"\"");
  EXPECT_EQ(cell({3, 2}, CsvNames::guarded), "\"\"\"say \\\"\"hi\\\"\"\"\" -x\"");
  EXPECT_EQ(cell({}, CsvNames::guarded), "");
}

TEST(CsvGuard, EveryNameReadsBackFromItsGuardedOrRawCell) {
  const std::vector<std::string> names = {"=a", "'=a", "''=a", "'tis", "milk", "-", "'", "@b c"};
  const ItemLabels labels = ItemLabels::names(names);
  for (CsvNames form : {CsvNames::guarded, CsvNames::raw}) {
    for (int item = 0; item < labels.size(); ++item) {
      std::string list;
      appendItemList(list, std::vector<int>{item}, labels);
      const std::string cell =
          form == CsvNames::guarded && csvCellNeedsGuard(list) ? "'" + list : list;
      ItemListReader reader(&labels);
      std::vector<int> read;
      std::string problem;
      ASSERT_EQ(reader.cell(cell, form, read, problem), ItemListReader::Result::ok)
          << names[static_cast<std::size_t>(item)] << ": " << problem;
      EXPECT_EQ(read, std::vector<int>{item}) << names[static_cast<std::size_t>(item)];
    }
  }
  // A raw file read as guarded: "'=a" is a name of its own, and stays one.
  ItemListReader reader(&labels);
  std::vector<int> read;
  std::string problem;
  ASSERT_EQ(reader.cell("'=a", CsvNames::guarded, read, problem), ItemListReader::Result::ok);
  EXPECT_EQ(read, std::vector<int>{0}) << "the guard comes off first";
  const ItemLabels only = ItemLabels::names({"'=z"});
  ItemListReader rawReader(&only);
  read.clear();
  ASSERT_EQ(rawReader.cell("'=z", CsvNames::guarded, read, problem), ItemListReader::Result::ok)
      << problem;
  EXPECT_EQ(read, std::vector<int>{0}) << "no item =z: the cell is read as it is";
  read.clear();
  EXPECT_EQ(rawReader.cell("'=y", CsvNames::guarded, read, problem),
            ItemListReader::Result::unknown);
  EXPECT_NE(problem.find("\"=y\""), std::string::npos) << problem;
  EXPECT_TRUE(read.empty());
}

std::string writeCsv(const ItemLabels& labels, CsvNames names,
                     const std::vector<std::pair<std::vector<int>, std::int64_t>>& sets) {
  std::string text;
  ItemsetWriter writer(
      labels, OutputFormat::csv, 100,
      [&text](std::string_view bytes) {
        text.append(bytes);
        return 0;
      },
      "memory", {}, names);
  for (const auto& [items, support] : sets) writer.first().add(items, support);
  writer.close(writer.first());
  std::string error;
  EXPECT_TRUE(writer.finish(error)) << error;
  return text;
}

// The writer keeps the previous itemset's text and adds only what differs:
// the guard must follow the first item, not the text kept.
TEST(CsvGuard, TheItemsetWriterGuardsExactlyAsTheCellRuleSays) {
  const ItemLabels labels = ItemLabels::names(
      {"=sum", "milk", "+1", "whole milk", "@x", "'=y", "'tis", "-", "bread", "a\"b"});
  std::vector<std::pair<std::vector<int>, std::int64_t>> sets = {
      {{0}, 5}, {{0, 1}, 4}, {{1, 0}, 4}, {{2, 3}, 3}, {{3, 2}, 3}, {{}, 100}, {{5, 6}, 2},
  };
  std::mt19937 random(11);
  std::vector<int> current;
  for (int i = 0; i < 2000; ++i) {
    const unsigned step = random() % 4;
    if (step == 0 && !current.empty()) current.pop_back();
    if (step == 1 && !current.empty()) current.front() = static_cast<int>(random() % 10);
    if (step == 2 && !current.empty()) current.back() = static_cast<int>(random() % 10);
    if (step == 3 || current.empty()) current.push_back(static_cast<int>(random() % 10));
    sets.emplace_back(current, 1 + static_cast<int>(random() % 100));
  }
  for (CsvNames names : {CsvNames::guarded, CsvNames::raw}) {
    std::string expected = "items,size,support,relativeSupport\n";
    for (const auto& [items, support] : sets) {
      appendCsvItemCell(expected, items, labels, names);
      expected += ',' + std::to_string(items.size()) + ',' + std::to_string(support) + ',';
      appendDouble(expected, static_cast<double>(support) / 100.0);
      expected += '\n';
    }
    EXPECT_EQ(writeCsv(labels, names, sets), expected);
  }
  EXPECT_EQ(writeCsv(labels, CsvNames::guarded, {{{0, 1}, 4}}),
            "items,size,support,relativeSupport\n\"'=sum milk\",2,4,0.04\n");
  EXPECT_EQ(writeCsv(labels, CsvNames::raw, {{{0, 1}, 4}}),
            "items,size,support,relativeSupport\n=sum milk,2,4,0.04\n");
}

}  // namespace
