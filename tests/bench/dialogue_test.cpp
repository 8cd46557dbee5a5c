// The questions of a pass, driven through string streams: what each accepts,
// what it refuses (the prompt again, nothing else on stdout, one line on
// stderr), answers with Windows line ends, and the end of input.
#include "bench/dialogue.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "mining/thread_limit.h"

using namespace apriori::mining;
using namespace apriori::bench;

namespace {

const std::string kExplanation =
    "Enter the desired transactions for minimum support.\n"
    "This can either be an exact number of transactions, \n"
    "or a percentage of all transactions if you begin with\n"
    "a % sign.\n";
const std::string kSupportPrompt = "Enter minimum support: ";
const std::string kContinuePrompt = "Continue? (Y/N): ";
const std::string kFilePrompt = "Enter the name of the transaction file: ";

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

int countLines(const std::string& text) {
  int lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

// ---- askMinSupport ----

struct SupportCase {
  int numTransactions;
  std::string answer;
  std::optional<int> expected;  // empty: refused
};

std::ostream& operator<<(std::ostream& os, const SupportCase& c) {
  return os << c.numTransactions << " transactions, answer \"" << c.answer << '"';
}

class MinSupportAnswer : public ::testing::TestWithParam<SupportCase> {};

// An accepted answer is returned after one prompt. A refused one brings the
// prompt back and one line on stderr naming the accepted range; the follow-up
// answer 0 is valid for every count and ends the question, so both outcomes
// are seen on the same stream. Every answer is also tried with a CR before
// its line feed, which must change nothing.
TEST_P(MinSupportAnswer, AcceptsOrRefusesWithOneLineOnStderr) {
  const SupportCase& c = GetParam();
  for (const std::string lineEnd : {"\n", "\r\n"}) {
    SCOPED_TRACE(lineEnd.size() == 2 ? "CRLF" : "LF");
    std::istringstream in(c.answer + lineEnd + "0" + lineEnd);
    std::ostringstream out;
    std::ostringstream err;
    const std::optional<int> value = askMinSupport(in, out, err, c.numTransactions);
    ASSERT_TRUE(value.has_value());
    if (c.expected) {
      EXPECT_EQ(*value, *c.expected);
      EXPECT_EQ(out.str(), kExplanation + kSupportPrompt);
      EXPECT_EQ(err.str(), "");
    } else {
      EXPECT_EQ(*value, 0) << "the refused answer must not be taken";
      EXPECT_EQ(out.str(), kExplanation + kSupportPrompt + kSupportPrompt);
      EXPECT_EQ(countLines(err.str()), 1) << err.str();
      EXPECT_NE(err.str().find("from 0 to " + std::to_string(c.numTransactions)), std::string::npos)
          << err.str();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Accepted, MinSupportAnswer,
    ::testing::Values(
        SupportCase{1000, "25", 25}, SupportCase{1000, "%5", 50}, SupportCase{1000, "%100", 1000},
        SupportCase{1000, "0", 0}, SupportCase{1000, "1000", 1000}, SupportCase{1000, "007", 7},
        SupportCase{1000, "%0", 0},
        // One percent is rounded down before the multiplication.
        SupportCase{150, "%50", 50}, SupportCase{150, "%100", 100}, SupportCase{150, "%150", 150},
        SupportCase{99, "%50", 0}, SupportCase{99, "%100", 0}, SupportCase{0, "0", 0},
        SupportCase{0, "%5", 0}, SupportCase{0, "%100", 0},
        // n x 0 is 0 however large n is, as long as n itself is in range.
        SupportCase{0, "%2147483647", 0}, SupportCase{2147483647, "2147483647", 2147483647}));

INSTANTIATE_TEST_SUITE_P(
    Refused, MinSupportAnswer,
    ::testing::Values(SupportCase{1000, "%101", std::nullopt},
                      SupportCase{1000, "1001", std::nullopt}, SupportCase{1000, "", std::nullopt},
                      SupportCase{1000, "%", std::nullopt}, SupportCase{1000, "5%", std::nullopt},
                      SupportCase{1000, "%%5", std::nullopt}, SupportCase{1000, "+5", std::nullopt},
                      SupportCase{1000, "-5", std::nullopt}, SupportCase{1000, "2.5", std::nullopt},
                      SupportCase{1000, " 5", std::nullopt}, SupportCase{1000, "5 ", std::nullopt},
                      SupportCase{1000, "5\t", std::nullopt},
                      SupportCase{1000, "% 5", std::nullopt}, SupportCase{1000, "5x", std::nullopt},
                      SupportCase{1000, "2147483648", std::nullopt},
                      SupportCase{1000, "%2147483648", std::nullopt},
                      SupportCase{1000, "99999999999999999999", std::nullopt},
                      SupportCase{1000, "%99999999999999999999", std::nullopt},
                      // In range as a number, but the product is far beyond 1000 (and 32 bits).
                      SupportCase{1000, "%2147483647", std::nullopt},
                      SupportCase{150, "%151", std::nullopt}, SupportCase{0, "1", std::nullopt},
                      SupportCase{0, "%2147483648", std::nullopt},
                      SupportCase{2147483647, "2147483648", std::nullopt}));

TEST(AskMinSupport, PrintsTheExplanationOncePerCallHoweverManyRefusals) {
  std::istringstream in("abc\n\n%\n1001\n-1\n%7\n");
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(askMinSupport(in, out, err, 1000), 70);
  EXPECT_EQ(out.str(), kExplanation + repeated(kSupportPrompt, 6));
  EXPECT_EQ(countLines(err.str()), 5) << err.str();

  // A second call is a new question: the explanation comes again, once.
  std::istringstream again("x\n3\n");
  std::ostringstream out2;
  EXPECT_EQ(askMinSupport(again, out2, err, 1000), 3);
  EXPECT_EQ(out2.str(), kExplanation + repeated(kSupportPrompt, 2));
}

// A percentage above all the transactions used to be refused as if it were
// no percentage at all; the re-prompt is the same, the line says why.
TEST(AskMinSupport, APercentageAboveAllTheTransactionsIsSaidToBeOne) {
  for (const std::string answer : {"%200", "%101", "%2147483648", "%99999999999999999999"}) {
    SCOPED_TRACE(answer);
    std::istringstream in(answer + "\n%10\n");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(askMinSupport(in, out, err, 1000), 100);
    EXPECT_EQ(out.str(), kExplanation + repeated(kSupportPrompt, 2));
    EXPECT_EQ(err.str(), "apriori-bench: " + answer +
                             " is more than all the transactions: a percentage is at most %100 "
                             "(or answer with a whole number of transactions from 0 to 1000)\n");
  }
  // Not a percentage of the form taken: the general line, which names both forms.
  for (const std::string answer : {"%", "%x", "% 5", "1001"}) {
    SCOPED_TRACE(answer);
    std::istringstream in(answer + "\n%10\n");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(askMinSupport(in, out, err, 1000), 100);
    EXPECT_EQ(err.str().find("at most %100"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("such as %10"), std::string::npos) << err.str();
  }
}

TEST(AskMinSupport, EndOfInputGivesNoValue) {
  struct Case {
    std::string input;
    int prompts;
  };
  // A last line without its line feed is still an answer (here a refused one).
  for (const Case& c : {Case{"", 1}, Case{"abc\n1001\n", 3}, Case{"x", 2}}) {
    SCOPED_TRACE("input \"" + c.input + "\"");
    std::istringstream in(c.input);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(askMinSupport(in, out, err, 1000), std::nullopt);
    EXPECT_EQ(out.str(), kExplanation + repeated(kSupportPrompt, c.prompts));
  }
}

TEST(AskMinSupport, LastLineWithoutLineFeedIsAnAnswer) {
  std::istringstream in("%10");
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(askMinSupport(in, out, err, 1000), 100);
  EXPECT_EQ(out.str(), kExplanation + kSupportPrompt);
}

// ---- askContinue ----

struct ContinueCase {
  std::string answer;
  std::optional<bool> expected;  // empty: refused
};

std::ostream& operator<<(std::ostream& os, const ContinueCase& c) {
  return os << "answer \"" << c.answer << '"';
}

class ContinueAnswer : public ::testing::TestWithParam<ContinueCase> {};

// A refused answer is followed by "n", so a refusal shows as a second prompt,
// one line on stderr and the result false. A CR before the line feed changes
// nothing.
TEST_P(ContinueAnswer, AcceptsOnlyOneLetterYesOrNo) {
  const ContinueCase& c = GetParam();
  for (const std::string lineEnd : {"\n", "\r\n"}) {
    SCOPED_TRACE(lineEnd.size() == 2 ? "CRLF" : "LF");
    std::istringstream in(c.answer + lineEnd + "n" + lineEnd);
    std::ostringstream out;
    std::ostringstream err;
    const bool result = askContinue(in, out, err);
    if (c.expected) {
      EXPECT_EQ(result, *c.expected);
      EXPECT_EQ(out.str(), kContinuePrompt);
      EXPECT_EQ(err.str(), "");
    } else {
      EXPECT_FALSE(result);
      EXPECT_EQ(out.str(), kContinuePrompt + kContinuePrompt);
      EXPECT_EQ(countLines(err.str()), 1) << err.str();
      EXPECT_NE(err.str().find("y "), std::string::npos) << err.str();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, ContinueAnswer,
    ::testing::Values(ContinueCase{"y", true}, ContinueCase{"Y", true}, ContinueCase{"n", false},
                      ContinueCase{"N", false}, ContinueCase{"", std::nullopt},
                      ContinueCase{"yes", std::nullopt}, ContinueCase{"no", std::nullopt},
                      ContinueCase{" y", std::nullopt}, ContinueCase{"y ", std::nullopt},
                      ContinueCase{"x", std::nullopt}, ContinueCase{"YY", std::nullopt},
                      ContinueCase{"1", std::nullopt}));

TEST(AskContinue, RefusalsThenYesReturnsTrue) {
  std::istringstream in("\nyes\nx\nY\n");
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_TRUE(askContinue(in, out, err));
  EXPECT_EQ(countLines(err.str()), 3) << err.str();
  EXPECT_EQ(out.str(), repeated(kContinuePrompt, 4));
}

TEST(AskContinue, EndOfInputCountsAsNo) {
  for (const std::string& input : {std::string(), std::string("maybe\n"), std::string("yes")}) {
    SCOPED_TRACE("input \"" + input + "\"");
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_FALSE(askContinue(in, out, err));
    EXPECT_EQ(out.str(), repeated(kContinuePrompt, input.empty() ? 1 : 2));
  }
}

// ---- askFileName ----

TEST(AskFileName, ReturnsEveryAnswerAsTyped) {
  const std::vector<std::string> answers = {"", "data.txt", "  data.txt  ", "\tmy file.txt", "%5"};
  for (const std::string& answer : answers) {
    SCOPED_TRACE("answer \"" + answer + "\"");
    std::istringstream in(answer + "\nnext\n");
    std::ostringstream out;
    EXPECT_EQ(askFileName(in, out), answer);
    EXPECT_EQ(out.str(), kFilePrompt);
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "next") << "exactly one line is consumed";
  }
}

// One CR before the line feed is the Windows line end, not part of the name;
// a second one stays.
TEST(AskFileName, TakesOneTrailingCarriageReturnOff) {
  const struct {
    std::string input;
    std::string name;
  } cases[] = {{"data.txt\r\n", "data.txt"},
               {"data.txt\r", "data.txt"},
               {"data.txt\r\r\n", "data.txt\r"},
               {"\r\n", ""},
               {"da\rta.txt\n", "da\rta.txt"}};
  for (const auto& c : cases) {
    std::istringstream in(c.input);
    std::ostringstream out;
    EXPECT_EQ(askFileName(in, out), c.name) << testing::PrintToString(c.input);
  }
}

TEST(AskFileName, EndOfInputGivesNoName) {
  std::istringstream in("");
  std::ostringstream out;
  EXPECT_EQ(askFileName(in, out), std::nullopt);
  EXPECT_EQ(out.str(), kFilePrompt);
}

// A prompt that cannot be written ends the question without reading an
// answer, and is remembered for the caller to report.
TEST(Prompts, AnUnwritableOutputReadsNothingAndIsRemembered) {
  std::istringstream in("data.txt\ny\n");
  std::ostream broken(nullptr);
  std::ostringstream err;
  EXPECT_EQ(askFileName(in, broken), std::nullopt);
  EXPECT_NE(lastOutputError(), 0);
  EXPECT_FALSE(askContinue(in, broken, err));
  EXPECT_EQ(askMinSupport(in, broken, err, 100), std::nullopt);
  EXPECT_EQ(err.str(), "");
  std::string rest;
  std::getline(in, rest);
  EXPECT_EQ(rest, "data.txt") << "no answer may be consumed";
}

// ---- askCount ----

struct CountCase {
  CountRule rule;
  std::string answer;
  bool accepted;
  // For an accepted answer with text after its number: the number taken.
  std::optional<int> taken = std::nullopt;
};

std::ostream& operator<<(std::ostream& os, const CountCase& c) {
  return os << (c.rule == CountRule::kNotNegative ? "not negative" : "any integer") << ", answer "
            << testing::PrintToString(c.answer);
}

class CountAnswer : public ::testing::TestWithParam<CountCase> {};

// A refusal prints exactly one line on stderr and the prompt again; the
// follow-up answer 7 is then taken. An accepted answer is returned as typed,
// without a CR before its line feed; text after its number gets one line
// naming the number taken.
TEST_P(CountAnswer, AcceptsOrRefusesWithOneLineOnStderr) {
  const CountCase& c = GetParam();
  const std::string prompt = "number Transactions: ";
  for (const std::string lineEnd : {"\n", "\r\n"}) {
    SCOPED_TRACE(lineEnd.size() == 2 ? "CRLF" : "LF");
    std::istringstream in(c.answer + lineEnd + "7" + lineEnd);
    std::ostringstream out;
    std::ostringstream err;
    const std::optional<std::string> result = askCount(in, out, err, prompt, c.rule);
    ASSERT_TRUE(result.has_value());
    if (c.accepted) {
      EXPECT_EQ(*result, c.answer);
      EXPECT_EQ(out.str(), prompt);
      if (c.taken) {
        EXPECT_EQ(countLines(err.str()), 1) << err.str();
        EXPECT_NE(err.str().find("took " + std::to_string(*c.taken) + " from"), std::string::npos)
            << err.str();
      } else {
        EXPECT_EQ(err.str(), "");
      }
    } else {
      EXPECT_EQ(*result, "7");
      EXPECT_EQ(out.str(), prompt + prompt);
      EXPECT_EQ(countLines(err.str()), 1) << err.str();
      EXPECT_NE(err.str().find("whole number"), std::string::npos) << err.str();
    }
  }
}

constexpr CountRule kCount = CountRule::kNotNegative;
constexpr CountRule kAny = CountRule::kAnyInteger;

INSTANTIATE_TEST_SUITE_P(
    Counts, CountAnswer,
    ::testing::Values(CountCase{kCount, "1000", true}, CountCase{kCount, "1000 rows", true, 1000},
                      CountCase{kCount, "  42", true}, CountCase{kCount, "12abc", true, 12},
                      CountCase{kCount, "4abc", true, 4}, CountCase{kCount, "8.9", true, 8},
                      CountCase{kCount, "1e3", true, 1}, CountCase{kCount, "0x4", true, 0},
                      CountCase{kCount, "5 ", true, 5}, CountCase{kCount, "0", true},
                      CountCase{kCount, "+5", true}, CountCase{kCount, "2147483647", true},
                      CountCase{kCount, "abc", false}, CountCase{kCount, "", false},
                      CountCase{kCount, "   ", false}, CountCase{kCount, "-5", false},
                      CountCase{kCount, "-1", false}, CountCase{kCount, "99999999999", false},
                      CountCase{kCount, "2147483648", false},
                      CountCase{kCount, "99999999999999999999999", false}));

INSTANTIATE_TEST_SUITE_P(
    MaxThreads, CountAnswer,
    ::testing::Values(CountCase{kAny, "5", true}, CountCase{kAny, "-1", true},
                      CountCase{kAny, "-5", true}, CountCase{kAny, "0", true},
                      CountCase{kAny, "-2147483648", true}, CountCase{kAny, "4 threads", true, 4},
                      CountCase{kAny, "abc", false}, CountCase{kAny, "", false},
                      CountCase{kAny, "99999999999", false}, CountCase{kAny, "-99999999999", false},
                      CountCase{kAny, "-2147483649", false}));

// "max Threads: " may be one above the thread cap, since the sweep stops one
// below the answer; above that the answer is refused with the cap named.
TEST(AskCount, MaxThreadsIsHeldToOneAboveTheThreadCap) {
  const int cap = maxThreads();
  const std::string prompt = "max Threads: ";
  for (const long long answer : {cap + 2LL, 100000LL, 2147483647LL}) {
    SCOPED_TRACE(answer);
    std::istringstream in(std::to_string(answer) + "\n" + std::to_string(cap + 1) + "\n");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(askCount(in, out, err, prompt, CountRule::kMaxThreads), std::to_string(cap + 1));
    EXPECT_EQ(out.str(), prompt + prompt);
    EXPECT_EQ(countLines(err.str()), 1) << err.str();
    EXPECT_NE(err.str().find("at most " + std::to_string(cap + 1)), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(std::to_string(cap) + " threads"), std::string::npos) << err.str();
  }
  // Small and negative answers stay accepted: they mean no parallel run.
  for (const std::string answer : {"-5", "0", "2", "3"}) {
    std::istringstream in(answer + "\n");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(askCount(in, out, err, prompt, CountRule::kMaxThreads), answer);
    EXPECT_EQ(err.str(), "");
  }
}

TEST(AskCount, OneStderrLinePerRefusal) {
  const std::string prompt = "number Items: ";
  std::istringstream in("abc\n\n-5\n99999999999\n20 items\n");
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(askCount(in, out, err, prompt, CountRule::kNotNegative), "20 items");
  EXPECT_EQ(out.str(), repeated(prompt, 5));
  // Four refusals, then the number taken from "20 items".
  EXPECT_EQ(countLines(err.str()), 5) << err.str();
}

TEST(AskCount, EndOfInputGivesNoAnswer) {
  for (const CountRule rule : {kCount, kAny}) {
    for (const std::string& input : {std::string(), std::string("abc\n")}) {
      SCOPED_TRACE("input \"" + input + "\"");
      std::istringstream in(input);
      std::ostringstream out;
      std::ostringstream err;
      EXPECT_EQ(askCount(in, out, err, "max Threads: ", rule), std::nullopt);
      EXPECT_EQ(out.str(), repeated("max Threads: ", input.empty() ? 1 : 2));
      EXPECT_EQ(countLines(err.str()), input.empty() ? 0 : 1) << err.str();
    }
  }
}

}  // namespace
