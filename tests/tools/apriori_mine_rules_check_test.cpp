// End-to-end tests of apriori-mine --rules --check: the rules the program
// wrote, in each output form, by numbers and by names that need quoting,
// PASS when checked with the same options; a planted fault in the file FAILs
// naming it; arguments that cannot be checked are refused. And results
// limited in size (--min-size, --max-size) PASS --check and --verify, and
// FAIL when an itemset of the range is missing or one outside it is there.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/apriori_mine_fixture.h"

namespace apriori_mine_test {
namespace {

// The lines of a file.
std::vector<std::string> linesOf(const std::string& text) {
  // getline drops the line ends, and a final newline opens no further line, so "a\nb\n" gives two
  // lines and an empty text gives none. Index i here is line i + 1 in the checker's messages.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Undoes linesOf for a text that ends in a newline, so a file split, changed in one line and
// joined again differs from the program's own output in that line alone.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// "{1 2}": items as a message shows them.
std::string braced(const std::string& items) {
  std::string text = "{";
  text.append(items);
  text.push_back('}');
  return text;
}

// Takes args by value, so the caller's list stays as it was. The tests keep one list of options
// and append "-o" to mine and "--check" to check, which gives both runs the same thresholds.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The verdict is looked for on standard error, and standard output has to be empty. rfind with
// position 0 can match at the very start alone, which makes it a prefix test.
testing::AssertionResult passed(const RunResult& result) {
  if (result.exitCode == 0 && result.signal == 0 && result.stderrText.rfind("PASS: ", 0) == 0 &&
      result.stdoutText.empty()) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "exit " << result.exitCode << ":\n" << result.stderrText;
}

// Status 1 by itself is not enough, since a folder or a file in another form also ends with 1 but
// with an "apriori-mine: " message. The "FAIL: " prefix tells a verdict on the contents from
// those.
testing::AssertionResult failedNaming(const RunResult& result, const std::string& named) {
  if (result.exitCode == 1 && result.stderrText.rfind("FAIL: ", 0) == 0 &&
      result.stderrText.find(named) != std::string::npos) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "exit " << result.exitCode << ", not naming \"" << named << "\":\n"
         << result.stderrText;
}

class AprioriMineRulesCheck : public AprioriMine {
 protected:
  // The baskets file again with every item called by a name that needs
  // quoting somewhere: a blank, parentheses, a comma, a quote.
  std::string writeNamedBaskets(const std::string& name) {
    // The arguments 250 and 11 are those the tests pass for their numbered baskets. The numbers go
    // to a file of their own, which stays in the folder beside the named one.
    const std::string numbers = readFile(dir / writeBaskets("numbers.txt", 250, 11));
    std::string named;
    std::string token;
    // Ends the number collected in token, if there is one, and writes its name. With an empty
    // token, as between two separators in a row, it adds no name, but a line end is still copied,
    // so lines stay aligned with the numbers file.
    const auto flush = [&](char end) {
      if (!token.empty()) {
        // The remainder by 4 picks the kind of name: 4 becomes whole milk 4, 13 becomes size(13),
        // 22 becomes a,b22 and 15 becomes q"15. The number stays in the name, so different items
        // never share one.
        const int n = std::stoi(token);
        const std::string names[] = {"whole milk " + token, "size(" + token + ")", "a,b" + token,
                                     "q\"" + token};
        // Names hold blanks and commas, so a semicolon separates them, and runs on this file need
        // --separator ";". None is written at the start of the text or of a line.
        if (!named.empty() && named.back() != '\n') named += ';';
        named += names[n % 4];
        token.clear();
      }
      if (end == '\n') named += '\n';
    };
    for (char c : numbers) {
      if (c >= '0' && c <= '9') {
        token += c;
      } else {
        flush(c);
      }
    }
    // Writes a last number that no separator followed. The zero character is not a line end, so
    // nothing else is added.
    flush('\0');
    writeFile(dir / name, named);
    return name;
  }
};

// One way of choosing rules: name labels a failure, and args go unchanged to both the run that
// mines and the run that checks.
struct Options {
  const char* name;
  std::vector<std::string> args;
};

const std::vector<Options>& optionCases() {
  // The values are given as fractions and as percentages, and one minimum is negative. Rules with
  // the same consequent have the same consequent support, so the last case ranks by a measure with
  // natural ties, and its cut at 15 may fall among them.
  static const std::vector<Options> cases = {
      {"confidence", {"--confidence", "0.6"}},
      {"lift", {"--confidence", "0.3", "--min-lift", "1.2"}},
      {"single", {"--confidence", "40%", "--single-consequent"}},
      {"maxSize", {"--confidence", "0.5", "--max-size", "2"}},
      {"top", {"--confidence", "0.2", "--top", "25", "--by", "lift"}},
      {"maxRules", {"--confidence", "0.7", "--max-rules", "100000"}},
      {"minimums",
       {"--confidence", "0.2", "--min", "jaccard=0.15", "--min", "certainty=-0.05", "--min",
        "antecedent-support=4.5%"}},
      {"allMeasures", {"--confidence", "0.5", "--measures", "all"}},
      {"topByKulczynski", {"--confidence", "0.2", "--top", "20", "--by", "kulczynski"}},
      {"topByConsequentSupport",
       {"--confidence", "0.3", "--top", "15", "--by", "consequent-support"}},
  };
  return cases;
}

TEST_F(AprioriMineRulesCheck, TheProgramsOwnRulesPassInEveryFormByNumbersAndNames) {
  const std::string numbers = writeBaskets("baskets.txt", 250, 11);
  const std::string names = writeNamedBaskets("named.txt");
  // Each pass overwrites rules.out. The order of the loops matters to the quoting check after
  // them, which reads what the last pass left: the jsonl form, by names, of the last option case.
  for (const bool named : {false, true}) {
    const std::vector<std::string> input =
        named ? std::vector<std::string>{names, "--format", "names", "--separator", ";"}
              : std::vector<std::string>{numbers};
    for (const Options& options : optionCases()) {
      for (const char* form : {"text", "csv", "jsonl"}) {
        SCOPED_TRACE(std::string(options.name) + ", " + form + (named ? ", names" : ""));
        // The output format belongs to the shared options because the checker needs it too, to
        // know how to read the file.
        const std::vector<std::string> asked = with(
            with(input, {"--support", "4%", "--rules", "--output-format", form}), options.args);
        const RunResult mined = run(with(asked, {"-o", "rules.out"}));
        // A failed run has to end the test here, or the check below could read the file of the
        // pass before.
        ASSERT_TRUE(exitedWith(mined, 0));
        // Keeps an empty result from passing unnoticed. In csv the first line holds the column
        // names, so more than two lines means at least two rules.
        ASSERT_GT(linesOf(readFile(dir / "rules.out")).size(), 2u) << "some rules";
        EXPECT_TRUE(passed(run(with(asked, {"--check", "rules.out"}))));
      }
    }
  }
  // The names were quoted where the forms need it.
  EXPECT_NE(readFile(dir / "rules.out").find("\"a,b"), std::string::npos);
}

// Faults planted in the text file of rules the program wrote, checked
// through the program: each FAILs with exit status 1 naming the rule.
TEST_F(AprioriMineRulesCheck, APlantedFaultFailsNamingTheRuleAndItsLine) {
  const std::string file = writeBaskets("baskets.txt", 250, 11);
  const std::vector<std::string> asked = {file,      "--support",    "4%",
                                          "--rules", "--confidence", "0.6"};
  ASSERT_TRUE(exitedWith(run(with(asked, {"-o", "rules.txt"})), 0));
  const std::vector<std::string> lines = linesOf(readFile(dir / "rules.txt"));
  ASSERT_GT(lines.size(), 3u);
  const std::string rule = lines[1].substr(0, lines[1].find(" ("));
  const std::string shown = braced(rule.substr(0, rule.find(" -> "))) + " -> " +
                            braced(rule.substr(rule.find(" -> ") + 4));
  // Returns a copy of the lines with one value of the first rule changed. The label and its value
  // are replaced together up to the next comma or parenthesis, so to has to repeat the label:
  // "lift 0.9375," becomes "lift 123.5,".
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::vector<std::string> changed = lines;
    const std::size_t at = changed[1].find(from);
    // An ASSERT would return without a value, which a lambda that returns the lines cannot do,
    // hence EXPECT.
    EXPECT_NE(at, std::string::npos) << changed[1];
    const std::size_t end = changed[1].find_first_of(",)", at);
    changed[1] = changed[1].substr(0, at) + to + changed[1].substr(end);
    return changed;
  };
  std::vector<std::string> missing = lines;
  missing.erase(missing.begin() + 1);
  std::vector<std::string> duplicated = lines;
  duplicated.push_back(lines[1]);
  std::vector<std::string> malformed = lines;
  std::string noArrow = lines[1];
  const std::size_t arrow = noArrow.find(" -> ");
  // A missing arrow gives npos, the largest size_t, so this comparison catches it as well.
  ASSERT_LT(arrow, noArrow.size());
  noArrow = noArrow.substr(0, arrow) + " " + noArrow.substr(arrow + 4);
  malformed.insert(malformed.begin() + 2, noArrow);
  // Each row is a whole faulty file and the text its message has to contain. Every row starts from
  // the untouched lines, so the faults do not add up.
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::string named;
  } cases[] = {
      {"lift", replaced("lift ", "lift 123.5"), "line 2: " + shown + ": lift 123.5 reported, "},
      {"zhang", replaced("zhang ", "zhang -0.99"), "line 2: " + shown + ": zhang -0.99 reported"},
      {"support", replaced("(support ", "(support 1"), "line 2: " + shown + ": support 1"},
      {"missing", missing, "missing: " + shown},
      {"duplicate", duplicated,
       "line " + std::to_string(lines.size() + 1) + ": duplicate: " + shown},
      {"malformed", malformed, "line 3: no \"->\" between the antecedent and the consequent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir / "wrong.txt", joined(c.lines));
    EXPECT_TRUE(failedNaming(run(with(asked, {"--check", "wrong.txt"})), c.named));
  }
  // A rule below the confidence, taken from a run at a lower one.
  ASSERT_TRUE(exitedWith(
      run({file, "--support", "4%", "--rules", "--confidence", "0.1", "-o", "low.txt"}), 0));
  EXPECT_TRUE(failedNaming(run(with(asked, {"--check", "low.txt"})), "below the minimum 0.6"));
  // The same file read as another form says what it looks like, and nothing else.
  const RunResult asCsv = run(with(asked, {"--check", "rules.txt", "--output-format", "csv"}));
  // The form is refused before any verdict, so the status is 1 without a "FAIL: " prefix, and the
  // whole message is compared.
  EXPECT_TRUE(exitedWith(asCsv, 1));
  EXPECT_EQ(asCsv.stderrText,
            "apriori-mine: rules.txt: this looks like a text file; give --output-format text (the "
            "default)\n");
}

TEST_F(AprioriMineRulesCheck, WhatCannotBeCheckedIsRefused) {
  writeFile(dir / "rules.txt", "");
  // Both options leave out itemsets that rules are computed from: a confidence divides by the
  // support of the antecedent, a smaller itemset. An upper limit keeps the smaller ones, which is
  // why --max-size is among the cases that pass with --rules.
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--target", "closed"}, {"--min-size", "2"}}) {
    const RunResult result =
        run(with({"ex.txt", "--support", "2", "--rules", "--check", "rules.txt"}, extra));
    // Status 2 is for arguments that are refused; the folder below is a matter of the file and
    // ends with 1.
    EXPECT_TRUE(exitedWith(result, 2));
    EXPECT_TRUE(oneOwnLine(result.stderrText));
    EXPECT_NE(result.stderrText.find("--rules needs every frequent itemset"), std::string::npos);
  }
  const RunResult folder = run({"ex.txt", "--support", "2", "--rules", "--check", "."});
  EXPECT_TRUE(exitedWith(folder, 1));
  EXPECT_EQ(folder.stderrText, "apriori-mine: .: is a folder, not a rule file\n");
  // An empty file holds none of the rules that meet the thresholds.
  EXPECT_TRUE(failedNaming(
      run({"ex.txt", "--support", "2", "--rules", "--confidence", "0.6", "--check", "rules.txt"}),
      "missing: {1} -> {0} (support 2, confidence 0.666667)"));
}

// --- Size limits ------------------------------------------------------------

TEST_F(AprioriMineRulesCheck, ASizeLimitedResultPassesCheckAndVerify) {
  const std::string file = writeDense("dense.txt", 60, 10, 0.6, 3);
  // Both limits together, the upper alone and the lower alone. The first pair of each differs, so
  // it is enough to label a failure.
  const std::vector<std::vector<std::string>> limits = {
      {"--min-size", "2", "--max-size", "3"}, {"--max-size", "2"}, {"--min-size", "3"}};
  for (const std::vector<std::string>& limit : limits) {
    SCOPED_TRACE(limit[0] + " " + limit[1]);
    const std::vector<std::string> asked = with({file, "--support", "15"}, limit);
    EXPECT_TRUE(exitedWith(run(with(asked, {"-o", "sized.txt"})), 0));
    EXPECT_TRUE(passed(run(with(asked, {"--check", "sized.txt"}))));
    // With --verify the run writes its result and also judges it. The file it wrote is then
    // checked separately, so the test does not rest on that verdict alone.
    const RunResult verified = run(with(asked, {"--verify", "-o", "verified.txt"}));
    EXPECT_TRUE(exitedWith(verified, 0));
    EXPECT_EQ(verified.stderrText.rfind("PASS: ", 0), 0u) << verified.stderrText;
    // Written in another order (the table's) by some designs, the same itemsets.
    EXPECT_TRUE(passed(run(with(asked, {"--check", "verified.txt"}))));
  }
}

TEST_F(AprioriMineRulesCheck, ASizeLimitedResultFailsWhenAnItemsetIsMissingOrOutOfRange) {
  const std::string file = writeDense("dense.txt", 60, 10, 0.6, 3);
  const std::vector<std::string> asked = {file, "--support",  "15", "--min-size",
                                          "2",  "--max-size", "3"};
  ASSERT_TRUE(exitedWith(run(with(asked, {"-o", "sized.txt"})), 0));
  // The same support without limits, as the source of a real itemset that is too large.
  ASSERT_TRUE(exitedWith(run({file, "--support", "15", "-o", "all.txt"}), 0));
  std::vector<std::string> lines = linesOf(readFile(dir / "sized.txt"));
  const std::vector<std::string> all = linesOf(readFile(dir / "all.txt"));
  // Counts blanks. In a line such as "3 7 (15)" one blank stands between the items and one before
  // the parenthesis, so k items give k blanks.
  const auto sizeOf = [](const std::string& line) {
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), ' '));
  };
  // Needs a line of that size in from, since the result of the search is dereferenced unchecked.
  // The line is returned as a copy, so it outlives later changes to the list.
  const auto firstOfSize = [&](const std::vector<std::string>& from, std::size_t k) {
    return *std::ranges::find_if(from, [&](const std::string& l) { return sizeOf(l) == k; });
  };
  // The items ascending, as the checker names them (a design may write them
  // in another order).
  const auto itemsOf = [](const std::string& line) {
    std::istringstream in(line.substr(0, line.find(" (")));
    std::vector<int> items;
    for (int item; in >> item;) items.push_back(item);
    // Sorted as numbers, so that 10 comes after 9, which an order by text would reverse.
    std::ranges::sort(items);
    std::string text;
    for (int item : items) {
      if (!text.empty()) text.push_back(' ');
      text.append(std::to_string(item));
    }
    return braced(text);
  };
  // Sizes 2 and 3 are the two ends of the range, so a limit that wrongly excluded its own value
  // would show. Each pass drops one itemset from a fresh copy.
  for (const std::size_t k : {2u, 3u}) {
    std::vector<std::string> fewer = lines;
    const std::string dropped = firstOfSize(lines, k);
    std::erase(fewer, dropped);
    writeFile(dir / "wrong.txt", joined(fewer));
    EXPECT_TRUE(
        failedNaming(run(with(asked, {"--check", "wrong.txt"})), "missing: " + itemsOf(dropped)));
  }
  // Its support is the true one, which leaves the size as the single fault. After the push_back,
  // lines.size() is the number of the added line.
  const std::string four = firstOfSize(all, 4);
  lines.push_back(four);
  writeFile(dir / "wrong.txt", joined(lines));
  EXPECT_TRUE(failedNaming(run(with(asked, {"--check", "wrong.txt"})),
                           "line " + std::to_string(lines.size()) + ": too large: " +
                               itemsOf(four) + " has 4 items, above the maximum size 3"));
}

// The rule files' columns: the old ones first, in their order, then mlxtend's
// six; the text form keeps its bytes unless --measures all.
TEST_F(AprioriMineRulesCheck, TheLaterSixMeasuresComeAfterTheOldColumnsAndInTextWhenAsked) {
  // In five baskets each item occurs 4 times and each pair 3 times. For 2 -> 1 the confidence is
  // 3/4, lift 0.75/0.8 = 0.9375, leverage 0.6 - 0.64 = -0.04, jaccard 3/(4+4-3) = 0.6 and
  // certainty (0.75-0.8)/(1-0.8) = -0.25.
  writeFile(dir / "b.txt", "1 2 3\n1 2\n1 3\n2 3\n1 2 3\n");
  const std::vector<std::string> asked = {"b.txt",   "--support",    "2",
                                          "--rules", "--confidence", "0.6"};
  RunResult result = run(with(asked, {"--output-format", "csv"}));
  ASSERT_TRUE(exitedWith(result, 0));
  const std::vector<std::string> csv = linesOf(result.stdoutText);
  EXPECT_EQ(csv.at(0),
            "antecedent,consequent,support,relativeSupport,confidence,lift,leverage,conviction,"
            "zhang,antecedentSupport,consequentSupport,representativity,jaccard,certainty,"
            "kulczynski");
  // 2 -> 1: supp(1 2) = 3, supp(2) = 4, supp(1) = 4 of 5.
  EXPECT_NE(
      std::ranges::find(csv, "2,1,3,0.6,0.75,0.9375,-0.04,0.8,-0.25,0.8,0.8,1,0.6,-0.25,0.75"),
      csv.end())
      << result.stdoutText;
  result = run(with(asked, {"--output-format", "jsonl"}));
  EXPECT_NE(result.stdoutText.find("{\"antecedent\":[2],\"consequent\":[1],\"support\":3,"
                                   "\"relativeSupport\":0.6,\"confidence\":0.75,\"lift\":0.9375,"
                                   "\"leverage\":-0.04,\"conviction\":0.8,\"zhang\":-0.25,"
                                   "\"antecedentSupport\":0.8,\"consequentSupport\":0.8,"
                                   "\"representativity\":1,\"jaccard\":0.6,\"certainty\":-0.25,"
                                   "\"kulczynski\":0.75}\n"),
            std::string::npos)
      << result.stdoutText;
  // The parenthesis right after zhang in the expected text shows that none of the six later
  // measures follows by default; csv and jsonl carry them without being asked.
  result = run(asked);
  EXPECT_NE(result.stdoutText.find("2 -> 1 (support 3, confidence 0.75, lift 0.9375, leverage "
                                   "-0.04, conviction 0.8, zhang -0.25)\n"),
            std::string::npos)
      << result.stdoutText;
  result = run(with(asked, {"--measures", "all"}));
  EXPECT_NE(result.stdoutText.find("2 -> 1 (support 3, confidence 0.75, lift 0.9375, leverage "
                                   "-0.04, conviction 0.8, zhang -0.25, antecedentSupport 0.8, "
                                   "consequentSupport 0.8, representativity 1, jaccard 0.6, "
                                   "certainty -0.25, kulczynski 0.75)\n"),
            std::string::npos)
      << result.stdoutText;
  // A planted wrong value of each form FAILs, naming the measure.
  for (const char* form : {"csv", "jsonl"}) {
    ASSERT_TRUE(exitedWith(run(with(asked, {"--output-format", form, "-o", "r"})), 0));
    std::string text = readFile(dir / "r");
    // The relative support is 0.6 too, so jaccard is found by the certainty after it. Single-item
    // rules all have these values here, and the first match is changed, so the message expected
    // below relies on 2 -> 1 being written before the others.
    const std::size_t at =
        text.find(std::string(form) == "csv" ? ",0.6,-0.25," : ":0.6,\"certainty");
    ASSERT_NE(at, std::string::npos) << text;
    // Skips the comma or colon that the match begins with and replaces the three characters of
    // 0.6.
    text.replace(at + 1, 3, "0.7");
    writeFile(dir / "wrong", text);
    EXPECT_TRUE(failedNaming(run(with(asked, {"--output-format", form, "--check", "wrong"})),
                             "{2} -> {1}: jaccard 0.7 reported, 0.6 recounted"))
        << form;
  }
}

// --antecedent-items and --consequent-items: every item of that side among
// the given ones, names as the transactions call them (a comma in a name
// quoted as csv does); the file checked with the same options PASSes, one
// that breaks them FAILs, an unknown name is refused at once.
TEST_F(AprioriMineRulesCheck, RulesRestrictedToGivenItems) {
  const std::string names = writeNamedBaskets("named.txt");
  // The two restrictions have to stay the last four arguments, because the unrestricted list below
  // is made by cutting four off the end. In the lists a name with a comma is quoted, while q"15
  // stands bare.
  const std::vector<std::string> asked = {names,
                                          "--format",
                                          "names",
                                          "--separator",
                                          ";",
                                          "--support",
                                          "3%",
                                          "--rules",
                                          "--confidence",
                                          "0.2",
                                          "--output-format",
                                          "csv",
                                          "--antecedent-items",
                                          "\"a,b22\",whole milk 4,size(13),size(45)",
                                          "--consequent-items",
                                          "\"a,b30\",q\"15,size(9),whole milk 52"};
  ASSERT_TRUE(exitedWith(run(with(asked, {"-o", "r.csv"})), 0));
  const std::vector<std::string> rows = linesOf(readFile(dir / "r.csv"));
  ASSERT_GT(rows.size(), 3u);
  // Row 0 holds the column names. The names looked for are a sample from outside both lists, one
  // of each kind, and the quote is doubled as csv writes it.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    for (const char* outside : {"a,b54", "whole milk 16", "size(49)", "q\"\"35"}) {
      EXPECT_EQ(rows[i].find(outside), std::string::npos) << rows[i];
    }
  }
  EXPECT_TRUE(passed(run(with(asked, {"--check", "r.csv"}))));
  // Checked without the restriction, the rules outside it are missing.
  std::vector<std::string> unrestricted(asked.begin(), asked.end() - 4);
  EXPECT_TRUE(failedNaming(run(with(unrestricted, {"--check", "r.csv"})), "missing: "));
  // Mined without it, the file breaks the restriction.
  ASSERT_TRUE(exitedWith(run(with(unrestricted, {"-o", "all.csv"})), 0));
  EXPECT_TRUE(failedNaming(run(with(asked, {"--check", "all.csv"})),
                           "holds items outside those "
                           "asked for"));
  // Each row pairs extra arguments with the complete message. A list of just a comma holds no
  // name, so it is refused for its form, whereas eggs is well formed but does not occur in the
  // baskets.
  for (const auto& [extra, said] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--antecedent-items", "whole milk 4,eggs"},
            "apriori-mine: --antecedent-items: \"eggs\" is not an item of the transactions\n"},
           {{"--consequent-items", ","},
            "apriori-mine: --consequent-items \",\": give item names or numbers separated by "
            "commas\n"},
           {{"--min", "jaccard"},
            "apriori-mine: --min \"jaccard\": expected MEASURE=VALUE, such as jaccard=0.2\n"},
           {{"--min", "lift=2"},
            "apriori-mine: --min \"lift=2\": give the minimum lift with "
            "--min-lift\n"}}) {
    const RunResult refused = run(with(
        {names, "--format", "names", "--separator", ";", "--support", "3%", "--rules"}, extra));
    EXPECT_TRUE(exitedWith(refused, 2));
    EXPECT_EQ(refused.stderrText, said);
    EXPECT_EQ(refused.stdoutText, "");
  }
}

}  // namespace
}  // namespace apriori_mine_test
