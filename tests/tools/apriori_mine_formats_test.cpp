// Real data in, through the real program: a file of names is never mined as
// numbers (the run is refused with the place, the token and a hint), and
// each format gives the itemsets written back by the items' own names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/apriori_mine_fixture.h"

namespace apriori_mine_test {
namespace {

struct FormatRun {
  const char* name;
  std::string input;  // on standard input
  std::vector<std::string> args;
  int status;
  std::string out;      // the whole standard output when the run succeeds
  std::string message;  // part of standard error when it fails
};

void PrintTo(const FormatRun& run, std::ostream* out) { *out << run.name; }

class Formats : public AprioriMine, public testing::WithParamInterface<FormatRun> {};

TEST_P(Formats, MineOrRefuseWithThePlace) {
  const FormatRun& c = GetParam();
  std::vector<std::string> args{"-"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const RunResult result = run(args, c.input);
  EXPECT_TRUE(exitedWith(result, c.status));
  if (c.status == 0) {
    EXPECT_EQ(result.stdoutText, c.out);
  } else {
    EXPECT_EQ(result.stdoutText, "");
    EXPECT_TRUE(oneOwnLine(result.stderrText));
    EXPECT_NE(result.stderrText.find(c.message), std::string::npos) << result.stderrText;
  }
}

const std::string kBaskets = "milk bread\nmilk eggs\nbread2 eggs\n";

INSTANTIATE_TEST_SUITE_P(
    AprioriMine, Formats,
    testing::Values(
        // A new user's named file: refused, never mined as the digits it holds.
        FormatRun{"NamesReadAsNumbers",
                  kBaskets,
                  {"--support", "1"},
                  1,
                  "",
                  "standard input:1:1: 'milk' is not an item number; for item names use "
                  "--format names"},
        FormatRun{"OneHotReadAsNumbers",
                  "a,b,c\n1,0,1\n0,1,1\n",
                  {"--support", "1"},
                  1,
                  "",
                  "standard input:1:1: 'a,b,c' is not an item number"},
        // Any one separator byte in the token is suggested, not only , ; and |.
        FormatRun{"SemicolonsReadAsNumbers",
                  "1;2\n",
                  {"--support", "1"},
                  1,
                  "",
                  "standard input:1:1: '1;2' is not an item number; for names separated by ';' "
                  "use --format names --separator ';', for a header and rows of 0/1 --format "
                  "onehot\n"},
        FormatRun{"ColonsReadAsNumbers",
                  "0\n1:2:3\n",
                  {"--support", "1"},
                  1,
                  "",
                  "standard input:2:1: '1:2:3' is not an item number; for names separated by "
                  "':' use --format names --separator ':'\n"},
        FormatRun{"SlashesReadAsNumbers",
                  "a/b\n",
                  {"--support", "1"},
                  1,
                  "",
                  "'a/b' is not an item number; for names separated by '/' use --format names "
                  "--separator '/'\n"},
        // Two kinds of separator, or bytes of numbers and names: no separator to suggest.
        FormatRun{"TwoKindsOfSeparator",
                  "1,2;3\n",
                  {"--support", "1"},
                  1,
                  "",
                  "'1,2;3' is not an item number; for item names use --format names\n"},
        FormatRun{"DecimalIsNoSeparator",
                  "1.5 -2\n",
                  {"--support", "1"},
                  1,
                  "",
                  "'1.5' is not an item number; for item names use --format names\n"},
        FormatRun{"Names",
                  kBaskets,
                  {"--support", "2", "--format", "names", "--design", "per-level"},
                  0,
                  "eggs (2)\nmilk (2)\n",
                  ""},
        FormatRun{"NamesWithASeparator",
                  "whole milk, rye bread\nwhole milk,eggs\n",
                  {"--support", "2", "--format", "names", "--separator", ","},
                  0,
                  "\"whole milk\" (2)\n",
                  ""},
        FormatRun{"OneHot",
                  "a,b,c\n1,0,1\n0,1,1\ntrue,,TRUE\n",
                  {"--support", "2", "--format", "onehot", "--design", "vertical"},
                  0,
                  "a (2)\nc (3)\na c (2)\n",
                  ""},
        FormatRun{"OneHotWithAStrayCell",
                  "a,b\n1,2\n",
                  {"--support", "1", "--format", "onehot"},
                  1,
                  "",
                  "standard input:2:3:"},
        FormatRun{"TidItem",
                  "t1 milk\nt2 milk\nt1 bread\nt2 bread\nt3 eggs\n",
                  {"--support", "2", "--format", "tid-item", "--design", "vertical"},
                  0,
                  "bread (2)\nmilk (2)\nbread milk (2)\n",
                  ""},
        FormatRun{
            "HeaderOnlyWithTidItem", kBaskets, {"--support", "1", "--header"}, 2, "", "--header"}),
    [](const testing::TestParamInfo<FormatRun>& info) { return std::string(info.param.name); });

// The ids given to names follow the names, not the lines: the same baskets
// in another order and with every transaction's items shuffled give the
// same output, byte for byte.
TEST_F(AprioriMine, NamedOutputDoesNotDependOnTheOrderOfLinesOrItems) {
  const std::string a = "milk bread butter\nbread butter\nmilk butter\nbeer milk\n";
  const std::string b = "milk beer\nbutter milk\nbutter bread milk\nbutter bread\n";
  const std::vector<std::string> args{"-", "--support", "2", "--format", "names"};
  const RunResult first = run(args, a);
  const RunResult second = run(args, b);
  ASSERT_TRUE(exitedWith(first, 0));
  ASSERT_TRUE(exitedWith(second, 0));
  EXPECT_EQ(first.stdoutText, second.stdoutText);
  EXPECT_NE(first.stdoutText.find("bread butter (2)\n"), std::string::npos) << first.stdoutText;
}

}  // namespace
}  // namespace apriori_mine_test
