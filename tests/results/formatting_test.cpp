// Tests of the shared formatting pieces: each quoting rule against the exact
// bytes it must give, numbers that read back exactly, and messages that name
// items by their labels.
#include "results/formatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data/item_labels.h"

using namespace apriori::data;
using namespace apriori::results;

namespace {

struct Case {
  std::string input;
  std::string expected;
};

template <class Append>
void expectAll(const std::vector<Case>& cases, Append append) {
  for (const Case& c : cases) {
    std::string out = "<";
    append(out, c.input);
    EXPECT_EQ(out, "<" + c.expected) << "input bytes: " << c.input;
  }
}

TEST(Formatting, TokensAreQuotedOnlyWhenABlankControlQuoteOrParenthesisWouldMislead) {
  expectAll(
      {
          {"milk", "milk"},
          {"17", "17"},
          {"a,b", "a,b"},                        // commas are fine in a blank-separated list
          {"back\\slash", "back\\slash"},        // a backslash alone does not quote
          {"caf\xc3\xa9", "caf\xc3\xa9"},        // UTF-8 as it is
          {"\xff\xfex", "\xff\xfex"},            // invalid UTF-8 too: the text form is bytes
          {"whole milk", "\"whole milk\""},      // a blank would split it into two items
          {"tab\there", "\"tab\\there\""},       // so would a tab
          {"say \"hi\"", "\"say \\\"hi\\\"\""},  // quotes escaped inside quotes
          {"size(L)", "\"size(L)\""},            // a parenthesis reads as a support
          {"", "\"\""},                          // an empty name is still an item
          {"cr\rlf\n", "\"cr\\rlf\\n\""},        // line ends never split a line
          {"ctl\x01\x1f\x7f", "\"ctl\\x01\\x1f\\x7f\""},
          {std::string("nul\0x", 5), "\"nul\\x00x\""},
          {"a\\ b", "\"a\\\\ b\""},  // inside quotes a backslash is doubled
      },
      [](std::string& out, const std::string& in) { appendToken(out, in); });
}

TEST(Formatting, CsvFieldsAreQuotedAsRfc4180AndForBlanksAtTheirEnds) {
  expectAll(
      {
          {"plain", "plain"},
          {"", ""},
          {"two words", "two words"},
          {"a,b", "\"a,b\""},
          {"say \"hi\"", "\"say \"\"hi\"\"\""},
          {"line\nend", "\"line\nend\""},
          {"cr\r", "\"cr\r\""},
          {" lead", "\" lead\""},
          {"trail\t", "\"trail\t\""},
          {"caf\xc3\xa9", "caf\xc3\xa9"},
      },
      [](std::string& out, const std::string& in) { appendCsvField(out, in); });
}

TEST(Formatting, JsonStringsEscapeControlsAndReplaceEveryByteOutsideWellFormedUtf8) {
  expectAll(
      {
          {"milk", "\"milk\""},
          {"say \"hi\" \\", "\"say \\\"hi\\\" \\\\\""},
          {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
          {std::string("\x01\x1f\x7f\0", 4), "\"\\u0001\\u001f\\u007f\\u0000\""},
          {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8d\x9e",
           "\"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8d\x9e\""},
          {"\xed\x9f\xbf \xf4\x8f\xbf\xbf",
           "\"\xed\x9f\xbf \xf4\x8f\xbf\xbf\""},  // highest allowed
          {"\xff\xfex", "\"\\ufffd\\ufffdx\""},
          {"\x80", "\"\\ufffd\""},                                   // a lone continuation byte
          {"\xe2\x82", "\"\\ufffd\\ufffd\""},                        // cut short at the end
          {"\xe2\x82x", "\"\\ufffd\\ufffdx\""},                      // cut short before ASCII
          {"\xc0\xaf", "\"\\ufffd\\ufffd\""},                        // overlong two bytes
          {"\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\""},             // overlong three bytes
          {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},             // a surrogate
          {"\xf0\x8f\xbf\xbf", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // overlong four bytes
          {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // beyond U+10FFFF
          {"\xf5\x80", "\"\\ufffd\\ufffd\""},
      },
      [](std::string& out, const std::string& in) { appendJsonString(out, in); });
}

TEST(Formatting, NumbersAreDecimalAndDoublesTheShortestTextThatReadsBackExactly) {
  std::string out;
  appendInteger(out, 0);
  out += ' ';
  appendInteger(out, -42);
  out += ' ';
  appendInteger(out, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(out, "0 -42 9223372036854775807");

  const std::vector<std::pair<double, std::string>> doubles = {
      {0.0, "0"},
      {1.0, "1"},
      {0.625, "0.625"},
      {0.1, "0.1"},
      {1e-7, "1e-07"},
      {2480.0 / 10000, "0.248"},
      {1.0 / 3, "0.3333333333333333"},
  };
  for (const auto& [value, text] : doubles) {
    std::string d;
    appendDouble(d, value);
    EXPECT_EQ(d, text);
    EXPECT_EQ(std::stod(d), value) << d;
  }
  std::string json;
  appendJsonNumber(json, std::numeric_limits<double>::infinity());
  json += ',';
  appendJsonNumber(json, std::nan(""));
  json += ',';
  appendJsonNumber(json, 1.5);
  EXPECT_EQ(json, "null,null,1.5");
}

TEST(Formatting, MessagesShowItemsetsByTheirLabels) {
  const ItemLabels names = ItemLabels::names({"milk", "whole milk", "bread"});
  EXPECT_EQ(showItemset(std::vector<int>{0, 1, 2}, names), "{milk \"whole milk\" bread}");
  EXPECT_EQ(showItemset(std::vector<int>{}, names), "{}");
  // An item beyond the table (a checker message about a bad file) shows its number.
  EXPECT_EQ(showItemset(std::vector<int>{2, 7, -1}, names), "{bread 7 -1}");
  const ItemLabels numbers = ItemLabels::numbers({5, 2000000000});
  EXPECT_EQ(showItemset(std::vector<int>{0, 1}, numbers), "{5 2000000000}");
}

}  // namespace
