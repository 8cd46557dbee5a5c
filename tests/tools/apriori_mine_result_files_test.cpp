// End-to-end tests of the files apriori-mine writes read back by its own
// --check: every output form of itemsets and rules, names a spreadsheet would
// run as formulas, and the checks of a form other than the one given.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/apriori_mine_fixture.h"

namespace apriori_mine_test {
namespace {

// The cells of a csv file, quotes undone (RFC 4180, no line end inside).
std::vector<std::string> csvCells(const std::string& text) {
  // A cell is added only when a comma or line end outside quotes closes it, so the text must end
  // with a line end or its last cell is lost. Header cells come back like the others, and rows run
  // together in one list: the callers look at cells, not at columns.
  std::vector<std::string> cells;
  std::string cell;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes, a doubled quote stands for one. This must be tested before the closing
      // quote below, or the first of the pair would end the quoted part. The cell "say ""hi"""
      // gives say "hi": two pairs are undone, then the last quote closes. The extra step skips the
      // second quote of the pair.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      // The opening quote is not kept, so a caller sees what stands after it: a guard written
      // inside the quotes is the first character of the cell.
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

// Only the first character decides. An empty cell starts nothing, and it has to be ruled out
// before cell[0] is looked up in the set.
bool startsAFormula(const std::string& cell) {
  return !cell.empty() && std::string("=+-@\t\r").find(cell[0]) != std::string::npos;
}

// Names a spreadsheet would run, each in two baskets with milk.
const std::string kFormulaBaskets =
    "=cmd|'/Ccalc'!A0 milk\n=cmd|'/Ccalc'!A0 milk\n+1 milk\n+1 milk\n-2 @SUM bread\n"
    "-2 @SUM bread\nmilk bread\n";

// The parameter is true for rules and false for itemsets.
class FormulaNames : public AprioriMine, public testing::WithParamInterface<bool> {};

// Mines to csv with the default guard, looks at each cell, and has --check read the file back.
// Then it mines again with --csv-raw-names into the same out.csv and checks that file with the
// option and without it.
TEST_P(FormulaNames, AreGuardedInEveryCsvCellAndReadBack) {
  const bool rules = GetParam();
  writeFile(dir / "b.txt", kFormulaBaskets);
  // What mining and checking have in common stays in args. Each command is a copy with its own
  // options added, so a check is made with the same support and confidence as the run that wrote
  // the file.
  std::vector<std::string> args = {"b.txt", "--format",        "names", "--support",
                                   "2",     "--output-format", "csv"};
  if (rules) args.insert(args.end(), {"--rules", "--confidence", "0.5"});
  std::vector<std::string> write = args;
  write.insert(write.end(), {"-o", "out.csv"});
  ASSERT_TRUE(exitedWith(run(write), 0));
  const std::string text = readFile(dir / "out.csv");
  // Counts cells that hold a formula name behind its guard. Without it the loop would also pass on
  // output that had lost these names. For itemsets, the four names alone (=cmd|'/Ccalc'!A0, +1, -2
  // and @SUM, each in two baskets) already give more than 3.
  int guarded = 0;
  for (const std::string& cell : csvCells(text)) {
    EXPECT_FALSE(startsAFormula(cell)) << "cell " << cell << " in\n" << text;
    if (cell.starts_with("'") && startsAFormula(cell.substr(1))) ++guarded;
  }
  EXPECT_GT(guarded, 3) << text;
  // The name needs no quotes for a comma or a quote mark, yet a guarded cell is written in them.
  // For itemsets the numbers after it are tested as well, which pins the row of the name alone,
  // found in 2 baskets; a rule's row is tested for the cell only.
  EXPECT_NE(text.find(rules ? "\"'=cmd|'/Ccalc'!A0\"" : "\"'=cmd|'/Ccalc'!A0\",1,2,"),
            std::string::npos)
      << text;
  std::vector<std::string> check = args;
  check.insert(check.end(), {"--check", "out.csv"});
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
  // The name has apostrophes of its own, so the text cannot be searched for none at all. Instead
  // the first apostrophe must be the one inside the name: a guard in front of =cmd would come
  // earlier and make the two positions differ.
  EXPECT_EQ(rawText.find('\''), rawText.find("'/Ccalc")) << "no guard anywhere:\n" << rawText;
  for (bool withOption : {true, false}) {
    // check names out.csv, which the raw run has just replaced, so these checks read the raw
    // names.
    std::vector<std::string> rawCheck = check;
    if (withOption) rawCheck.push_back("--csv-raw-names");
    const RunResult result = run(rawCheck);
    EXPECT_TRUE(exitedWith(result, 0)) << withOption;
    EXPECT_EQ(result.stderrText.rfind("PASS: ", 0), 0u) << result.stderrText;
  }
}

INSTANTIATE_TEST_SUITE_P(ItemsetsAndRules, FormulaNames, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Rules" : "Itemsets"; });

struct Form {
  const char* format;
  bool rules;
};

// Lets GoogleTest print a failing parameter as "csv rules" instead of its bytes.
std::ostream& operator<<(std::ostream& out, const Form& f) {
  return out << f.format << (f.rules ? " rules" : " itemsets");
}

// Line ends are dropped, a last line without one still counts, and empty text gives no lines.
// Callers that put a file together again add the line ends back.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A verdict's lines named alike (the csv header moves them by one).
std::string withoutLines(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // A digit must follow, so the word "line " in ordinary prose is copied as it is. The cast is
    // needed because isdigit is undefined for a negative char, which a byte of a name outside
    // ASCII may be.
    if (text.compare(i, 5, "line ") == 0 && i + 5 < text.size() &&
        std::isdigit(static_cast<unsigned char>(text[i + 5]))) {
      out += "line N";
      // Skips the whole number, so that 9 and 10 both become one N.
      for (i += 5; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      }
    } else {
      out += text[i++];
    }
  }
  return out;
}

// The problems a verdict names.
std::string problemsOf(const std::string& verdict) {
  std::string problems;
  for (const std::string& line : linesOf(verdict)) {
    // Problems are the lines indented by two blanks; the PASS or FAIL line and others without the
    // indent are left out.
    if (line.starts_with("  ")) problems += withoutLines(line) + "\n";
  }
  return problems;
}

class EveryForm : public AprioriMine, public testing::WithParamInterface<Form> {
 protected:
  // Gives the options that mining and checking must share. Without withFormat the command names no
  // output form, as when a user forgets to say what the file is.
  std::vector<std::string> args(bool withFormat) const {
    std::vector<std::string> a = {"b.txt", "--support", "3%"};
    if (GetParam().rules) a.insert(a.end(), {"--rules", "--confidence", "0.6"});
    if (withFormat) a.insert(a.end(), {"--output-format", GetParam().format});
    return a;
  }
  // Expects the file to have been written with the options of args(true); another support or
  // confidence would make a good file fail.
  RunResult check(const std::string& file, bool withFormat = true) {
    std::vector<std::string> a = args(withFormat);
    a.insert(a.end(), {"--check", file});
    return run(a);
  }
};

// Four steps: the form's own output passes, a damaged copy fails, the same damage done to the text
// form names the same problems, and a csv or jsonl file checked without its form is recognized.
TEST_P(EveryForm, ReadsBackWhatItWroteAndFailsAWrongFileWithTheSameProblemsAsText) {
  writeBaskets("b.txt", 300, 4);
  std::vector<std::string> mine = args(true);
  mine.insert(mine.end(), {"-o", "out"});
  ASSERT_TRUE(exitedWith(run(mine), 0));
  const RunResult passed = check("out");
  EXPECT_TRUE(exitedWith(passed, 0));
  EXPECT_EQ(passed.stderrText.rfind("PASS: ", 0), 0u) << passed.stderrText;

  // One line dropped and another written twice, the same ones in every form.
  const std::vector<std::string> lines = linesOf(readFile(dir / "out"));
  // Only csv has a header line. Row positions are counted after it, so that row k is the same
  // result in each form.
  const std::size_t header = std::string(GetParam().format) == "csv" ? 1 : 0;
  // With at least 9 rows the two positions are different (9 / 4 = 2 and 9 / 2 = 4). Were they the
  // same, the dropped row would be added back at the end and the file would have no fault.
  ASSERT_GT(lines.size(), header + 8);
  const std::size_t rows = lines.size() - header;
  // With 40 rows, csv loses line index 1 + 20 = 21 and repeats index 1 + 10 = 11; text loses 20
  // and repeats 10. One row goes and one comes, so the number of lines stays right and a check
  // that only counted them would pass.
  std::string wrong;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != header + rows / 2) wrong += lines[i] + "\n";
  }
  wrong += lines[header + rows / 4] + "\n";
  writeFile(dir / "wrong", wrong);
  const RunResult failed = check("wrong");
  EXPECT_TRUE(exitedWith(failed, 1));
  EXPECT_EQ(failed.stderrText.rfind("FAIL: ", 0), 0u) << failed.stderrText;
  EXPECT_NE(failed.stderrText.find("duplicate"), std::string::npos) << failed.stderrText;
  EXPECT_NE(failed.stderrText.find("missing"), std::string::npos) << failed.stderrText;

  // The same faults in the text form give the same problems.
  std::vector<std::string> text = {"b.txt", "--support", "3%", "-o", "text"};
  if (GetParam().rules) text.insert(text.end(), {"--rules", "--confidence", "0.6"});
  ASSERT_TRUE(exitedWith(run(text), 0));
  const std::vector<std::string> textLines = linesOf(readFile(dir / "text"));
  // The text form has no header, so its lines are the rows counted above. If the numbers differed,
  // rows / 2 and rows / 4 would pick other results than in the form under test.
  ASSERT_EQ(textLines.size(), rows);
  std::string textWrong;
  for (std::size_t i = 0; i < rows; ++i) {
    if (i != rows / 2) textWrong += textLines[i] + "\n";
  }
  textWrong += textLines[rows / 4] + "\n";
  writeFile(dir / "text-wrong", textWrong);
  // Takes the input and the support only, leaving out "-o text". The rule options stand after it
  // in text and so are added again.
  std::vector<std::string> textCheck(text.begin(), text.begin() + 3);
  if (GetParam().rules) textCheck.insert(textCheck.end(), {"--rules", "--confidence", "0.6"});
  textCheck.insert(textCheck.end(), {"--check", "text-wrong"});
  const RunResult textFailed = run(textCheck);
  EXPECT_TRUE(exitedWith(textFailed, 1));
  EXPECT_EQ(problemsOf(failed.stderrText), problemsOf(textFailed.stderrText));
  // For itemsets the whole verdict must agree, its first line too; for rules only the problems are
  // compared.
  if (!GetParam().rules) {
    EXPECT_EQ(withoutLines(failed.stderrText), withoutLines(textFailed.stderrText));
  }

  // Checked without --output-format, a csv or jsonl file says what it is.
  if (std::string(GetParam().format) != "text") {
    const RunResult unsaid = check("out", false);
    EXPECT_TRUE(exitedWith(unsaid, 1));
    EXPECT_TRUE(oneOwnLine(unsaid.stderrText));
    EXPECT_EQ(unsaid.stderrText, "apriori-mine: out: this looks like a " +
                                     std::string(GetParam().format) +
                                     " file; give --output-format " + GetParam().format + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, EveryForm,
                         testing::Values(Form{"text", false}, Form{"csv", false},
                                         Form{"jsonl", false}, Form{"text", true},
                                         Form{"csv", true}, Form{"jsonl", true}),
                         [](const auto& info) {
                           // Makes names such as csvRules; GoogleTest wants them unique and
                           // without blanks, so the text of operator<< would not do.
                           return std::string(info.param.format) +
                                  (info.param.rules ? "Rules" : "Itemsets");
                         });

// Both files are right for what they hold. The mistake is in the command, so the message says
// which way to change --rules instead of listing problems.
TEST_F(AprioriMine, AResultCheckedAsTheOtherKindSaysSo) {
  writeBaskets("b.txt", 200, 5);
  ASSERT_TRUE(exitedWith(run({"b.txt", "--support", "5%", "-o", "itemsets.txt"}), 0));
  ASSERT_TRUE(exitedWith(run({"b.txt", "--support", "5%", "--rules", "-o", "rules.txt"}), 0));
  RunResult result = run({"b.txt", "--support", "5%", "--check", "rules.txt"});
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_EQ(result.stderrText,
            "apriori-mine: rules.txt: this looks like a rule file; give --rules to check rules\n");
  result = run({"b.txt", "--support", "5%", "--rules", "--check", "itemsets.txt"});
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_EQ(result.stderrText,
            "apriori-mine: itemsets.txt: this looks like an itemset file; leave out --rules to "
            "check itemsets\n");
}

TEST_F(AprioriMine, CheckOfDashReadsTheResultFromStandardInput) {
  writeBaskets("b.txt", 200, 6);
  for (bool rules : {false, true}) {
    SCOPED_TRACE(rules ? "rules" : "itemsets");
    std::vector<std::string> args = {"b.txt", "--support", "5%"};
    if (rules) args.push_back("--rules");
    std::vector<std::string> mine = args;
    mine.insert(mine.end(), {"-o", "out.txt"});
    ASSERT_TRUE(exitedWith(run(mine), 0));
    args.insert(args.end(), {"--check", "-"});
    // The second argument of run is what the program gets on standard input.
    const RunResult passed = run(args, readFile(dir / "out.txt"));
    EXPECT_TRUE(exitedWith(passed, 0));
    EXPECT_EQ(passed.stderrText.rfind("PASS: ", 0), 0u) << passed.stderrText;
    // The result given twice over makes each line a duplicate while nothing is missing or wrong in
    // itself.
    const RunResult failed = run(args, readFile(dir / "out.txt") + readFile(dir / "out.txt"));
    EXPECT_TRUE(exitedWith(failed, 1));
    EXPECT_EQ(failed.stderrText.rfind("FAIL: ", 0), 0u) << failed.stderrText;
    EXPECT_NE(failed.stderrText.find("duplicate"), std::string::npos) << failed.stderrText;
  }
  // A line that cannot be read as a result is reported by "standard input" and its number, not by
  // the dash of the command line.
  const RunResult malformed = run({"b.txt", "--support", "5%", "--check", "-"}, "1 2\n");
  EXPECT_TRUE(exitedWith(malformed, 1));
  EXPECT_TRUE(oneOwnLine(malformed.stderrText));
  EXPECT_EQ(malformed.stderrText.rfind("apriori-mine: standard input, line 1: ", 0), 0u)
      << malformed.stderrText;
}

// Status 2 is for a command that contradicts itself, with both inputs from the one stream; status
// 1 is for a command that is right but finds standard input unusable. /dev/zero has to be refused
// for its kind, as reading it to the end would never finish.
TEST_F(AprioriMine, CheckOfDashIsRefusedWhenStandardInputCannotCarryTheResult) {
  struct Case {
    const char* name;
    std::string script;
    int status;
    std::string said;
  } cases[] = {
      {"TransactionsFromStandardInputToo", "$MINE - --support 2 --check - < ex.txt", 2,
       "apriori-mine: --check -: standard input already gives the transactions; give the result "
       "to check as a file\n"},
      {"Closed", "$MINE ex.txt --support 2 --check - <&-", 1,
       "apriori-mine: --check -: standard input is closed; give the result to check as a file or "
       "a pipe\n"},
      {"EndlessDevice", "$MINE ex.txt --support 2 --check - < /dev/zero", 1,
       "apriori-mine: standard input: is a character device, not an itemset file; give a regular "
       "file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = shell(c.script);
    EXPECT_TRUE(exitedWith(result, c.status));
    EXPECT_EQ(result.stderrText, c.said);
    EXPECT_EQ(result.stdoutText, "");
  }
}

// Every name apriori-mine can write reads back in every form, for itemsets
// and rules: an item named like the arrow, formula names, quotes, blanks,
// parentheses, bytes that are not UTF-8 (U+FFFD in jsonl).
TEST_F(AprioriMine, AwkwardNamesReadBackInEveryFormOfItemsetsAndRules) {
  const std::string names[] = {"->",          "=x",      "'=y",  "say \"hi\"", "size(L)",
                               "caf\xc3\xa9", "bad\xff", "'tis", "-",          "a->b"};
  std::string baskets;
  // Each name shares two baskets with the next, the last with the first. So each name is in 4
  // baskets and each pair in 2, which meets the support of 2 and gives the rule from a name to its
  // neighbour a confidence of 2 / 4 = 0.5, the limit asked for below.
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const std::string& next = names[(i + 1) % std::size(names)];
    baskets += names[i] + "," + next + "\n" + names[i] + "," + next + ",milk\n";
  }
  writeFile(dir / "b.txt", baskets);
  for (const char* format : {"text", "csv", "jsonl"}) {
    for (bool rules : {false, true}) {
      SCOPED_TRACE(std::string(format) + (rules ? " rules" : " itemsets"));
      // Comma as the separator lets a name hold blanks, as say "hi" does; none of the names holds
      // a comma.
      std::vector<std::string> args = {"b.txt", "--format",  "names", "--separator",
                                       ",",     "--support", "2",     "--output-format",
                                       format};
      if (rules) args.insert(args.end(), {"--rules", "--confidence", "0.5"});
      std::vector<std::string> mine = args;
      mine.insert(mine.end(), {"-o", "out"});
      ASSERT_TRUE(exitedWith(run(mine), 0));
      if (rules) {
        // In the text form the item must be in quotes to be told from the arrow of the rule; csv
        // and jsonl are only searched for the two characters.
        EXPECT_NE(readFile(dir / "out").find(std::string(format) == "text" ? "\"->\"" : "->"),
                  std::string::npos);
      }
      args.insert(args.end(), {"--check", "out"});
      const RunResult checked = run(args);
      EXPECT_TRUE(exitedWith(checked, 0));
      EXPECT_EQ(checked.stderrText.rfind("PASS: ", 0), 0u) << checked.stderrText;
    }
  }
}

// A name longer than the readers' usual limit mines, and what was written of
// it reads back; a line longer than any result of the data can hold is still
// refused.
TEST_F(AprioriMine, ALineAsLongAsTheWriterCanWriteReadsBack) {
  // 16 MiB and 1000 bytes: one name alone makes a line longer than the usual limit. It is in two
  // baskets with milk, so at support 2 it is written alone and with milk.
  std::string longName((std::size_t{16} << 20) + 1000, 'x');
  longName[0] = 'n';
  std::string data = longName;
  data.append(" milk\n").append(longName).append(" milk\nmilk bread\n");
  writeFile(dir / "long.txt", data);
  const std::vector<std::string> base = {"long.txt", "--format", "names", "--support", "2"};
  for (const auto& [format, rules] : std::vector<std::pair<std::string, bool>>{
           {"text", false}, {"csv", false}, {"jsonl", false}, {"text", true}}) {
    SCOPED_TRACE(format + (rules ? " rules" : " itemsets"));
    std::vector<std::string> args = base;
    args.insert(args.end(), {"--output-format", format});
    if (rules) args.push_back("--rules");
    std::vector<std::string> mine = args;
    mine.insert(mine.end(), {"-o", "out"});
    ASSERT_TRUE(exitedWith(run(mine), 0));
    args.insert(args.end(), {"--check", "out"});
    const RunResult checked = run(args);
    EXPECT_TRUE(exitedWith(checked, 0));
    // Cut to 300 characters, as a message may quote a name of 16 MiB.
    EXPECT_EQ(checked.stderrText.rfind("PASS: ", 0), 0u) << checked.stderrText.substr(0, 300);
  }
  // Short names: 16 MiB as before.
  writeFile(dir / "endless", std::string((std::size_t{16} << 20) + 10, '1'));
  RunResult refused = run({"ex.txt", "--support", "2", "--check", "endless"});
  EXPECT_TRUE(exitedWith(refused, 1));
  EXPECT_EQ(refused.stderrText,
            "apriori-mine: endless, line 1: longer than 16 MiB; not an itemset file (one itemset "
            "a line, e.g. \"1 3 5 (2480)\")\n");
  // A 3 MiB name: past 16 MiB a line is read (and found no itemset), past what the
  // writer could write for these transactions it is refused.
  std::string three(3 << 20, 'y');
  three.append(" milk\nmilk\n");
  writeFile(dir / "three.txt", three);
  writeFile(dir / "seventeen", std::string(std::size_t{17} << 20, 'y'));
  refused = run({"three.txt", "--format", "names", "--support", "1", "--check", "seventeen"});
  EXPECT_TRUE(exitedWith(refused, 1));
  // A complaint about the missing support shows that the 17 MiB line was read to its end, so the
  // limit had risen above 16 MiB.
  EXPECT_EQ(refused.stderrText.find("longer than"), std::string::npos) << refused.stderrText;
  EXPECT_NE(refused.stderrText.find("seventeen, line 1: no support in parentheses"),
            std::string::npos)
      << refused.stderrText.substr(0, 200);
  writeFile(dir / "twenty", std::string(std::size_t{20} << 20, 'y'));
  refused = run({"three.txt", "--format", "names", "--support", "1", "--check", "twenty"});
  EXPECT_TRUE(exitedWith(refused, 1));
  EXPECT_TRUE(oneOwnLine(refused.stderrText));
  // Only the first digits of the limit are tested. With eight digits, a number starting with 1887
  // lies between the 17825792 bytes read above and the 20971520 refused here.
  EXPECT_NE(refused.stderrText.find("twenty, line 1: longer than 1887"), std::string::npos)
      << refused.stderrText;
}

}  // namespace
}  // namespace apriori_mine_test
