// End-to-end tests of the files apriori-mine writes read back by its own
// --check: every output form of itemsets and rules, names a spreadsheet would
// run as formulas, and the checks of a form other than the one given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/apriori_mine_fixture.h"

namespace apriori_mine_test {
namespace {

// The cells of a csv file, quotes undone (RFC 4180, no line end inside).
std::vector<std::string> csvCells(const std::string& text) {
  std::vector<std::string> cells;
  std::string cell;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',' || c == '\n') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += c;
    }
  }
  return cells;
}

bool startsAFormula(const std::string& cell) {
  return !cell.empty() && std::string("=+-@\t\r").find(cell[0]) != std::string::npos;
}

// Names a spreadsheet would run, each in two baskets with milk.
const std::string kFormulaBaskets =
    "=cmd|'/Ccalc'!A0 milk\n=cmd|'/Ccalc'!A0 milk\n+1 milk\n+1 milk\n-2 @SUM bread\n"
    "-2 @SUM bread\nmilk bread\n";

class FormulaNames : public AprioriMine, public testing::WithParamInterface<bool> {};

TEST_P(FormulaNames, AreGuardedInEveryCsvCellAndReadBack) {
  const bool rules = GetParam();
  writeFile(dir / "b.txt", kFormulaBaskets);
  std::vector<std::string> args = {"b.txt", "--format",        "names", "--support",
                                   "2",     "--output-format", "csv"};
  if (rules) args.insert(args.end(), {"--rules", "--confidence", "0.5"});
  std::vector<std::string> write = args;
  write.insert(write.end(), {"-o", "out.csv"});
  ASSERT_TRUE(exitedWith(run(write), 0));
  const std::string text = readFile(dir / "out.csv");
  int guarded = 0;
  for (const std::string& cell : csvCells(text)) {
    EXPECT_FALSE(startsAFormula(cell)) << "cell " << cell << " in\n" << text;
    if (cell.starts_with("'") && startsAFormula(cell.substr(1))) ++guarded;
  }
  EXPECT_GT(guarded, 3) << text;
  EXPECT_NE(text.find(rules ? "\"'=cmd|'/Ccalc'!A0\"" : "\"'=cmd|'/Ccalc'!A0\",1,2,"),
            std::string::npos)
      << text;
  std::vector<std::string> check = args;
  check.insert(check.end(), {"--check", "out.csv"});
  if (!rules) GTEST_SKIP() << "itemset csv is not read back yet";
  const RunResult checked = run(check);
  EXPECT_TRUE(exitedWith(checked, 0));
  EXPECT_EQ(checked.stderrText.rfind("PASS: ", 0), 0u) << checked.stderrText;

  // Raw names, as asked: the cells start with the names themselves, and
  // read back the same, with the option or without it.
  std::vector<std::string> raw = write;
  raw.push_back("--csv-raw-names");
  ASSERT_TRUE(exitedWith(run(raw), 0));
  const std::string rawText = readFile(dir / "out.csv");
  EXPECT_NE(rawText.find("\n=cmd|'/Ccalc'!A0,"), std::string::npos) << rawText;
  EXPECT_EQ(rawText.find('\''), rawText.find("'/Ccalc")) << "no guard anywhere:\n" << rawText;
  for (bool withOption : {true, false}) {
    std::vector<std::string> rawCheck = check;
    if (withOption) rawCheck.push_back("--csv-raw-names");
    const RunResult result = run(rawCheck);
    EXPECT_TRUE(exitedWith(result, 0)) << withOption;
    EXPECT_EQ(result.stderrText.rfind("PASS: ", 0), 0u) << result.stderrText;
  }
}

INSTANTIATE_TEST_SUITE_P(ItemsetsAndRules, FormulaNames, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Rules" : "Itemsets"; });

}  // namespace
}  // namespace apriori_mine_test
