// Tests of the rule file reader: what the rule writer wrote reads back in
// each form (names that need quoting, numbers that are labels, an infinite
// conviction), each malformed line is a problem naming it while reading goes
// on, and what is no rule file at all is an error naming it.
#include "results/read/rule_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data/output_file.h"
#include "mining/rules/rule.h"
#include "results/rule_writer.h"
#include "tests/support/test_support.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::results;

namespace {

// Tests the reader of rule lines in two ways: bytes made by RuleWriter must come back as the rules
// they were made from, and hand-written text must give exact rules or exact messages. Collected is
// the receiver in both: parseRules or readRuleFile calls rule() and problem() on it, and the tests
// look at its lists afterwards. A bad line lands in problems and leaves result.ok true, while a
// failure of the whole input lands in result.error. For the round trip, madeRules() feeds
// written(), whose bytes go to parse(), and the expected values are worked out again with
// measuresOf.
struct Collected final : RuleReceiver {
  struct Copy {
    std::vector<int> antecedent, consequent;
    std::int64_t support;
    std::array<double, kRuleValues> values;
    std::uint32_t present;
    std::int64_t line;
  };
  std::vector<Copy> rules;
  std::vector<std::string> problems;
  RuleFileRead result;

  // Copies each field into the test's own vectors, so the rules can be compared after the reader
  // has returned.
  void rule(const ReadRule& r) override {
    rules.push_back({r.antecedent, r.consequent, r.support, r.values, r.present, r.line});
  }
  // Puts the line number into the text, so one string comparison checks both. The "line N: " at
  // the head of the expected problems comes from here, not from the reader's text.
  void problem(std::int64_t line, const std::string& text) override {
    problems.push_back("line " + std::to_string(line) + ": " + text);
  }
};

Collected parse(const std::string& text, OutputFormat format, const ItemLabels* labels = nullptr) {
  Collected out;
  out.result = parseRules(text, "r.txt", format, labels, out);
  return out;
}

// A rule of item ids with its three supports.
struct Made {
  std::vector<int> antecedent, consequent;
  // Counts of transactions: both for the two sides together, x for the antecedent, y for the
  // consequent, in the order Rule takes them. Keep both no larger than x or y, and x + y - both no
  // larger than kTransactions.
  std::int64_t both, x, y;
};

// The writer and measuresOf must be given the same total, or the expected values differ from the
// written ones. Out of 40, the first rule (10, 10, 20) has relative support 0.25, confidence 1 and
// lift 1 / 0.5 = 2.
constexpr std::int64_t kTransactions = 40;

// Rules with every special value: conviction infinite (X never without Y),
// conviction 1 (Y everywhere), zhang 0 (X everywhere), negative leverage.
const std::vector<Made>& madeRules() {
  // Item ids run from 0 to 5, so each label set used with these rules needs six entries. The order
  // counts too: rules are compared by position, and the first one must stay the rule of infinite
  // conviction. In the fourth, confidence is 30/30 and Y is in all 40, so the plain conviction
  // formula would be 0/0.
  static const std::vector<Made> rules = {
      {{0}, {1}, 10, 10, 20},        {{1, 2}, {0}, 12, 18, 25}, {{3}, {0, 2}, 7, 30, 9},
      {{2}, {5}, 30, 30, 40},        {{5}, {4}, 20, 40, 20},    {{0, 1, 3}, {2, 4, 5}, 1, 3, 2},
      {{4}, {0, 1, 2, 3}, 5, 21, 6},
  };
  return rules;
}

// Writes madeRules() to a temporary file and returns its bytes. The checks are EXPECT because
// gtest's ASSERT macros can't be used in a function that returns a value; after a failure the
// function therefore goes on.
std::string written(OutputFormat format, const ItemLabels& labels) {
  test_support::TempDir dir;
  const std::string path = (dir / "rules").string();
  OutputFile file;
  std::string error;
  EXPECT_TRUE(file.open(path, error)) << error;
  RuleWriter writer(labels, format, kTransactions, file);
  for (const Made& m : madeRules()) {
    writer.add(Rule{m.antecedent, m.consequent, m.both, m.x, m.y});
  }
  // Has to come before the read: file and writer are still alive here, so nothing their
  // destructors might do has happened yet.
  EXPECT_TRUE(writer.finish(error)) << error;
  return test_support::readFile(path);
}

// Every form, by names that need quoting in one form or another and by
// numbers that are labels: the items, the support and every value read back
// (exactly in csv and jsonl, to 6 significant digits in text).
TEST(RuleFileRead, WhatTheWriterWroteReadsBackInEveryForm) {
  // Each awkward name holds something a form uses itself: the blank between text items, the quote
  // character, the parenthesis that opens the measures, the csv comma. The last one has letters of
  // two bytes in UTF-8.
  const ItemLabels names =
      ItemLabels::names({"milk", "whole milk", "a\"b", "size (L)", "x,y", "\xc3\xbcn\xc3\xaf"});
  // Labels that look like ids but are not: item 0 is written as 3 and item 3 as 99. A reader that
  // took the number for the id would give other items.
  const ItemLabels numbers = ItemLabels::numbers({3, 17, 20, 99, 1000, 123456789});
  for (const ItemLabels* labels : {&names, &numbers}) {
    for (const OutputFormat format : {OutputFormat::text, OutputFormat::csv, OutputFormat::jsonl}) {
      SCOPED_TRACE(std::string(outputFormatName(format)) +
                   (labels == &names ? ", names" : ", numbers"));
      const std::string text = written(format, *labels);
      const Collected read = parse(text, format, labels);
      // ASSERT here and on the count below, since the loop indexes both lists by the same i.
      ASSERT_TRUE(read.result.ok) << read.result.error;
      EXPECT_EQ(read.problems, std::vector<std::string>{}) << text;
      ASSERT_EQ(read.rules.size(), madeRules().size()) << text;
      for (std::size_t i = 0; i < read.rules.size(); ++i) {
        const Made& m = madeRules()[i];
        const Collected::Copy& r = read.rules[i];
        EXPECT_EQ(r.antecedent, m.antecedent);
        EXPECT_EQ(r.consequent, m.consequent);
        EXPECT_EQ(r.support, m.both);
        EXPECT_EQ(r.line, static_cast<std::int64_t>(i) + (format == OutputFormat::csv ? 2 : 1));
        // Text: the five measures of its form; csv and jsonl: every one.
        const std::uint32_t textValues = 0b111110;
        // Bit v of present says that values[v] was given. 0b111110 has bits 1 to 5 set, confidence
        // to zhang; bit 0, relativeSupport, is clear because a text line doesn't carry it. The
        // support count is a field of its own and has no bit.
        EXPECT_EQ(r.present, format == OutputFormat::text ? textValues : (1u << kRuleValues) - 1);
        const RuleMeasures w =
            measuresOf(Rule{m.antecedent, m.consequent, m.both, m.x, m.y}, kTransactions);
        // The order is that of the bits in present and of kRuleValueNames, since one index v
        // serves them all. A new measure needs its place here as well.
        const double expected[kRuleValues] = {
            w.relativeSupport,   w.confidence,        w.lift,
            w.leverage,          w.conviction,        w.zhang,
            w.antecedentSupport, w.consequentSupport, w.representativity,
            w.jaccard,           w.certainty,         w.kulczynski};
        for (std::size_t v = 0; v < kRuleValues; ++v) {
          // The shift binds tighter than the &, so this tests bit v. In the text form v = 0 is
          // skipped.
          if (!(r.present >> v & 1)) continue;
          // Rounding to 6 significant digits is off by at most half a unit in the sixth, a
          // relative error of up to 5e-6: 4/3 written as 1.33333 is off by about 3.3e-6, with
          // 6.7e-6 allowed. Infinity and 0 are compared exactly, as a tolerance scaled by them
          // would be infinite or nothing.
          if (format == OutputFormat::text && std::isfinite(expected[v]) && expected[v] != 0) {
            EXPECT_NEAR(r.values[v], expected[v], 5e-6 * std::fabs(expected[v]))
                << kRuleValueNames[v];
          } else {
            EXPECT_EQ(r.values[v], expected[v]) << kRuleValueNames[v];
          }
        }
      }
      // Stated apart from the loop, whose expected values come from measuresOf: the first rule has
      // confidence 10/10 and Y in half the transactions, so conviction is 0.5 / 0.
      EXPECT_EQ(read.rules[0].values[kConviction], std::numeric_limits<double>::infinity());
    }
  }
}

// An item named "->" reads back in every form: the text form writes it in
// quotes; another tool's bare one is named.
TEST(RuleFileRead, AnItemNamedLikeTheArrowReadsBackInEveryFormAndABareOneIsNamed) {
  const ItemLabels labels = ItemLabels::names({"->", "b"});
  for (const OutputFormat format : {OutputFormat::text, OutputFormat::csv, OutputFormat::jsonl}) {
    test_support::TempDir dir;
    OutputFile file;
    std::string error;
    ASSERT_TRUE(file.open((dir / "r").string(), error));
    RuleWriter writer(labels, format, 4, file);
    const int x[] = {0};
    const int y[] = {1};
    // With 4 transactions, X in 2 of them, Y in 3 and both in 2, confidence is 1, lift 1 / 0.75 =
    // 1.33333 and leverage 0.5 - 0.5 * 0.75 = 0.125, the same figures as in the bare line below.
    writer.add(Rule{x, y, 2, 2, 3});
    ASSERT_TRUE(writer.finish(error));
    const std::string bytes = test_support::readFile(dir / "r");
    if (format == OutputFormat::text) {
      // rfind with position 0 can match at the start alone, so this means "begins with".
      EXPECT_EQ(bytes.rfind("\"->\" -> b (support 2, ", 0), 0u) << bytes;
    }
    const Collected read = parse(bytes, format, &labels);
    ASSERT_EQ(read.rules.size(), 1u) << outputFormatName(format);
    // gtest evaluates the streamed part only when the check fails, and then there is a problem to
    // index.
    EXPECT_TRUE(read.problems.empty()) << read.problems[0];
    EXPECT_EQ(read.rules[0].antecedent, std::vector<int>{0});
    EXPECT_EQ(read.rules[0].consequent, std::vector<int>{1});
  }
  // Unquoted, the first "->" is taken as the arrow and the next one as a second arrow, so the line
  // is refused instead of being read with a guessed split.
  const Collected text = parse(
      "-> -> b (support 2, confidence 1, lift 1.33333, leverage 0.125, conviction inf, zhang "
      "1)\n",
      OutputFormat::text, &labels);
  EXPECT_EQ(text.rules.size(), 0u);
  ASSERT_EQ(text.problems.size(), 1u);
  EXPECT_NE(text.problems[0].find("line 1: a second \"->\""), std::string::npos)
      << text.problems[0];
}

// A valid text line without a line end, which callers add where they need one. It must keep all
// five measures, and its items 1 and 2 must be known under the labels used.
const char* const kGood =
    "1 -> 2 (support 3, confidence 0.5, lift 1, leverage 0, conviction 1, zhang 0)";

struct Malformed {
  // Becomes part of the test's name, so it must be unique among the rows and made of letters,
  // digits or underscores.
  const char* name;
  OutputFormat format;
  std::string line;
  std::string problem;  // whole
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Malformed.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }

class RuleFileMalformed : public testing::TestWithParam<Malformed> {};

// The line is named with its problem; the good line after it still reads.
TEST_P(RuleFileMalformed, IsAProblemNamingTheLineAndReadingGoesOn) {
  const Malformed& m = GetParam();
  std::string text;
  std::string good = kGood;
  if (m.format == OutputFormat::csv) {
    text =
        "antecedent,consequent,support,relativeSupport,confidence,lift,leverage,conviction,"
        "zhang\n";
    good = "1,2,3,0.3,0.5,1,0,1,0";
  } else if (m.format == OutputFormat::jsonl) {
    good =
        R"({"antecedent":[1],"consequent":[2],"support":3,"relativeSupport":0.3,"confidence":0.5,)"
        R"("lift":1,"leverage":0,"conviction":1,"zhang":0})";
  }
  // The good line directly follows the bad one to show where the damage ends: if the unclosed
  // quote of CsvQuote ran on past its line end, it would swallow the good row.
  text += m.line + "\n" + good + "\n";
  // Items 1 and 2 exist under these labels and 7 does not, which the UnknownItem row relies on.
  const ItemLabels labels = ItemLabels::identity(4);
  const Collected read = parse(text, m.format, &labels);
  ASSERT_TRUE(read.result.ok) << read.result.error;
  // Compares the whole list, so a bad line must give exactly one problem. The JsonUnknownKey line
  // also lacks most keys, yet just the unknown key is reported.
  EXPECT_EQ(read.problems, std::vector<std::string>{m.problem});
  ASSERT_EQ(read.rules.size(), 1u);
  EXPECT_EQ(read.rules[0].line, m.format == OutputFormat::csv ? 3 : 2);
}

// The expected texts are whole, so a change of wording in the reader has to be made here too. Some
// rows mark a border: an empty conviction in csv is no number, and null is refused for lift,
// though a jsonl conviction may be null. The lambda at the end names each case by its row, and
// gtest refuses two rows of one name.
INSTANTIATE_TEST_SUITE_P(
    Lines, RuleFileMalformed,
    testing::Values(
        Malformed{"NoArrow", OutputFormat::text,
                  "1 2 (support 3, confidence 0.5, lift 1, leverage 0, conviction 1, zhang 0)",
                  "line 1: no \"->\" between the antecedent and the consequent (expected a line "
                  "such as \"1 3 -> 5 (support 120, confidence 0.8, lift 1.9, leverage 0.0123, "
                  "conviction 2.5, zhang 0.71)\")"},
        Malformed{"NoMeasures", OutputFormat::text, "1 -> 2",
                  "line 1: no measures in parentheses after the consequent (expected a line such "
                  "as \"1 3 -> 5 (support 120, confidence 0.8, lift 1.9, leverage 0.0123, "
                  "conviction 2.5, zhang 0.71)\")"},
        Malformed{"Unclosed", OutputFormat::text, "1 -> 2 (support 3, confidence 0.5",
                  "line 1: the measures are not closed by \")\" at the end of the line (expected "
                  "a line such as \"1 3 -> 5 (support 120, confidence 0.8, lift 1.9, leverage "
                  "0.0123, conviction 2.5, zhang 0.71)\")"},
        Malformed{"MeasureMissing", OutputFormat::text,
                  "1 -> 2 (support 3, confidence 0.5, lift 1, leverage 0, conviction 1)",
                  "line 1: no zhang among the measures (expected a line such as \"1 3 -> 5 "
                  "(support 120, confidence 0.8, lift 1.9, leverage 0.0123, conviction 2.5, "
                  "zhang 0.71)\")"},
        Malformed{"MeasureTwice", OutputFormat::text,
                  "1 -> 2 (support 3, confidence 0.5, lift 1, lift 1, leverage 0, conviction 1, "
                  "zhang 0)",
                  "line 1: lift given twice"},
        Malformed{"NotANumber", OutputFormat::text,
                  "1 -> 2 (support 3, confidence high, lift 1, leverage 0, conviction 1, zhang 0)",
                  "line 1: confidence \"high\" is not a number"},
        Malformed{"FractionalSupport", OutputFormat::text,
                  "1 -> 2 (support 3.5, confidence 0.5, lift 1, leverage 0, conviction 1, zhang "
                  "0)",
                  "line 1: support \"3.5\" is not a whole number"},
        Malformed{"UnknownItem", OutputFormat::text,
                  "1 -> 7 (support 3, confidence 0.5, lift 1, leverage 0, conviction 1, zhang 0)",
                  "line 1: unknown item: \"7\" is not an item of the transactions"},
        Malformed{"NoAntecedent", OutputFormat::text,
                  "-> 2 (support 3, confidence 0.5, lift 1, leverage 0, conviction 1, zhang 0)",
                  "line 1: no antecedent: a rule has items on both sides"},
        Malformed{"TextAfter", OutputFormat::text, std::string(kGood) + " extra",
                  "line 1: the measures are not closed by \")\" at the end of the line (expected "
                  "a line such as \"1 3 -> 5 (support 120, confidence 0.8, lift 1.9, leverage "
                  "0.0123, conviction 2.5, zhang 0.71)\")"},
        Malformed{"CsvFields", OutputFormat::csv, "1,2,3,0.3,0.5,1,0,1",
                  "line 2: 8 fields; a rule row has 9 (antecedent,consequent,support,"
                  "relativeSupport,confidence,lift,leverage,conviction,zhang)"},
        Malformed{"CsvQuote", OutputFormat::csv, "\"1,2,3,0.3,0.5,1,0,1,0",
                  "line 2: a quoted field is not closed, or text follows its closing quote"},
        Malformed{"CsvNoConsequent", OutputFormat::csv, "1,,3,0.3,0.5,1,0,1,0",
                  "line 2: no consequent: a rule has items on both sides"},
        Malformed{"CsvValue", OutputFormat::csv, "1,2,3,0.3,0.5,1,0,,0",
                  "line 2: conviction \"\" is not a number"},
        Malformed{"JsonKeyMissing", OutputFormat::jsonl,
                  R"({"antecedent":[1],"consequent":[2],"support":3,"confidence":0.5,"lift":1,)"
                  R"("leverage":0,"conviction":1,"zhang":0})",
                  "line 1: not a JSON rule object: no key relativeSupport"},
        Malformed{"JsonUnknownKey", OutputFormat::jsonl, R"({"antecedent":[1],"x":2})",
                  "line 1: not a JSON rule object: unknown key \"x\""},
        Malformed{"JsonNotAnObject", OutputFormat::jsonl, "[1,2]",
                  "line 1: not a JSON rule object: expected '{' at the start of the line"},
        Malformed{"JsonTrailing", OutputFormat::jsonl,
                  R"({"antecedent":[1],"consequent":[2],"support":3,"relativeSupport":0.3,)"
                  R"("confidence":0.5,"lift":1,"leverage":0,"conviction":1,"zhang":0} x)",
                  "line 1: not a JSON rule object: text after the object: \"x\""},
        Malformed{"JsonNullLift", OutputFormat::jsonl,
                  R"({"antecedent":[1],"consequent":[2],"support":3,"relativeSupport":0.3,)"
                  R"("confidence":0.5,"lift":null,"leverage":0,"conviction":1,"zhang":0})",
                  "line 1: not a JSON rule object: expected a number"}),
    [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

TEST(RuleFileRead, TheCsvHeaderIsRequiredOnTheFirstLine) {
  const ItemLabels labels = ItemLabels::identity(4);
  const Collected read = parse("1,2,3,0.3,0.5,1,0,1,0\n", OutputFormat::csv, &labels);
  EXPECT_EQ(read.rules.size(), 0u);
  EXPECT_EQ(read.problems,
            std::vector<std::string>{"line 1: expected the header antecedent,consequent,support,"
                                     "relativeSupport,confidence,lift,leverage,conviction,zhang,"
                                     "antecedentSupport,consequentSupport,representativity,"
                                     "jaccard,certainty,kulczynski"});
}

// Files written before the later six measures have the first nine columns:
// they read, with those values absent; a row must have its header's columns.
TEST(RuleFileRead, TheOlderCsvHeaderIsReadAndEachRowHasItsHeadersColumns) {
  const ItemLabels labels = ItemLabels::identity(4);
  const std::string classic =
      "antecedent,consequent,support,relativeSupport,confidence,lift,leverage,conviction,zhang\n";
  Collected read = parse(classic + "1,2,3,0.3,0.5,1,0,1,0\n", OutputFormat::csv, &labels);
  ASSERT_EQ(read.rules.size(), 1u) << read.problems[0];
  // The nine columns less antecedent, consequent and support leave six values, so present is (1 <<
  // 6) - 1 = 63, bits 0 to 5.
  EXPECT_EQ(read.rules[0].present, (1u << kClassicRuleValues) - 1);
  // Fifteen fields would fit the longer header, but the header of this input decides, so the row
  // is refused and not cut to nine.
  read = parse(classic + "1,2,3,0.3,0.5,1,0,1,0,0.4,0.6,1,0.5,0,0.6\n", OutputFormat::csv, &labels);
  EXPECT_EQ(read.problems, std::vector<std::string>{"line 2: 15 fields; a rule row has 9 "
                                                    "(antecedent,consequent,support,"
                                                    "relativeSupport,confidence,lift,leverage,"
                                                    "conviction,zhang)"});
  const std::string newer(kRuleCsvHeader);
  read = parse(newer + "\n1,2,3,0.3,0.5,1,0,1,0,0.4,0.6,1,0.5,0,0.6\n", OutputFormat::csv, &labels);
  ASSERT_EQ(read.rules.size(), 1u) << read.problems[0];
  EXPECT_EQ(read.rules[0].present, (1u << kRuleValues) - 1);
  // The last of the fifteen fields, so the value would be wrong if the later columns were read one
  // place off.
  EXPECT_EQ(read.rules[0].values[kKulczynski], 0.6);
  // The reverse case: nine fields don't pass as an older row once the header has fifteen columns.
  read = parse(newer + "\n1,2,3,0.3,0.5,1,0,1,0\n", OutputFormat::csv, &labels);
  ASSERT_EQ(read.problems.size(), 1u);
  EXPECT_EQ(read.problems[0].rfind("line 2: 9 fields; a rule row has 15 (", 0), 0u)
      << read.problems[0];
}

// What other programs' habits add: a byte order mark, CRLF or CR line ends,
// blank lines, extra blanks, measures in another order, JSON with spaces and
// escapes.
TEST(RuleFileRead, ToleratesLineEndsBlankLinesAndOrder) {
  const ItemLabels labels = ItemLabels::names({"a", "b\xc3\xa9"});
  Collected read = parse(
      "\xEF\xBB\xBF"
      "a -> b\xc3\xa9 (zhang 0, support 3, lift 1, confidence 0.5, leverage 0, conviction 1)\r\n"
      "\r\n   \t\r"
      "  a   ->   b\xc3\xa9   ( support 3 , confidence 0.5,lift 1, leverage 0, conviction 1, "
      "zhang 0 )  \n",
      OutputFormat::text, &labels);
  EXPECT_EQ(read.problems, std::vector<std::string>{});
  ASSERT_EQ(read.rules.size(), 2u);
  EXPECT_EQ(read.rules[1].line, 4);
  EXPECT_EQ(read.rules[1].consequent, std::vector<int>{1});
  read = parse(R"( { "zhang" : 0, "antecedent" : [ "a" ] , "consequent":["b\u00e9"],"support":3,)"
               R"("relativeSupport":0.3,"confidence":0.5,"lift":1,"leverage":0,"conviction":null} )"
               "\n",
               OutputFormat::jsonl, &labels);
  EXPECT_EQ(read.problems, std::vector<std::string>{});
  ASSERT_EQ(read.rules.size(), 1u);
  EXPECT_EQ(read.rules[0].consequent, std::vector<int>{1});
  // JSON has no number for infinity, so null stands for it in conviction.
  EXPECT_TRUE(std::isinf(read.rules[0].values[kConviction]));
}

TEST(RuleFileRead, WhatIsNoRuleFileIsAnErrorNamingIt) {
  test_support::TempDir dir;
  Collected out;
  const std::string folder = dir.path().string();
  EXPECT_EQ(readRuleFile(folder, OutputFormat::text, nullptr, out).error,
            folder + ": is a folder, not a rule file");
  // /dev/zero never ends, so the kind of file has to be settled before its content is read.
  EXPECT_EQ(readRuleFile("/dev/zero", OutputFormat::text, nullptr, out).error,
            "/dev/zero: is a character device, not a rule file; give a regular file");
  const std::string missing = (dir / "missing").string();
  EXPECT_EQ(readRuleFile(missing, OutputFormat::csv, nullptr, out).error,
            missing + ": cannot open the file: No such file or directory");
  // A line beyond the limit stops the reading; what came before was handed over.
  const std::string big = std::string(kGood) + "\n" + std::string(kMaxRuleLine + 1, 'x');
  const Collected read = parse(big, OutputFormat::text);
  EXPECT_EQ(read.result.error,
            "r.txt, line 2: longer than 16 MiB; not a rule file (one rule a line)");
  EXPECT_EQ(read.rules.size(), 1u);
  test_support::writeFile(dir / "r.txt", std::string(kGood) + "\n" + kGood);
  Collected file;
  EXPECT_TRUE(readRuleFile((dir / "r.txt").string(), OutputFormat::text, nullptr, file).ok);
  EXPECT_EQ(file.rules.size(), 2u) << "the last line needs no line end";
}

}  // namespace
