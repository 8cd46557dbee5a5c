// Tests of the independent checker: hand-made wrong results, each of which
// must FAIL with a message naming the itemset; correct results (enumerated by
// brute force over small random data) that must PASS in any written form;
// every single-itemset fault of those results caught; the counts summed over
// a split of the data through a CountSum; counting in several blocks.
#include "mining/verify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "mining/itemset_file.h"

namespace {

using Rows = std::vector<std::vector<int>>;

// Every itemset occurring in at least `minSupport` rows, by enumerating all
// subsets of the (at most 16) items.
FrequentItemsets bruteForce(const TransactionList& data, std::int64_t minSupport) {
  // One mask per transaction, with bit i set when it holds item i. Repeating an item in a row
  // would change nothing.
  std::vector<std::uint32_t> masks;
  for (int t = 0; t < data.numTransactions(); ++t) {
    std::uint32_t mask = 0;
    for (int item : data.transaction(t)) mask |= 1u << item;
    masks.push_back(mask);
  }
  std::vector<std::vector<int>> sets;
  std::vector<std::int64_t> supports;
  // Starts at 1 to leave out the empty itemset, which this result does not list. The loop doubles
  // with each further item, so the data must stay small: 9 items give 511 subsets.
  for (std::uint32_t s = 1; s < (1u << data.numItems); ++s) {
    // A transaction holds the itemset when no bit of s is lost in the AND: s = 0b011 is in m =
    // 0b111, but not in m = 0b101, where the AND gives 0b001.
    const auto support =
        std::ranges::count_if(masks, [s](std::uint32_t m) { return (m & s) == s; });
    if (support < minSupport) continue;
    std::vector<int>& items = sets.emplace_back();
    // Walking the bits upwards gives each itemset its items in ascending order, which the
    // lexicographic comparison below relies on.
    for (int i = 0; i < data.numItems; ++i) {
      if (s & (1u << i)) items.push_back(i);
    }
    supports.push_back(support);
  }
  // sets and supports are parallel vectors, so a vector of indices is sorted instead and each
  // support stays with its itemset.
  std::vector<std::size_t> order(sets.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // By size, then lexicographically. Mask order would not do: {1 2} is mask 6 and {0 3} is mask 9,
  // yet {0 3} must come first. The line numbers expected by the hand-made cases follow from this
  // order.
  std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
    return sets[a].size() != sets[b].size() ? sets[a].size() < sets[b].size() : sets[a] < sets[b];
  });
  FrequentItemsets result;
  for (std::size_t i : order) {
    // Adding one level at a time is enough: every subset of a frequent itemset is at least as
    // frequent, so no size is skipped, and in sorted order the last level is the one the itemset
    // belongs to.
    if (result.levels.size() < sets[i].size()) {
      result.levels.emplace_back().size = static_cast<int>(sets[i].size());
    }
    result.levels.back().add(sets[i], supports[i]);
  }
  return result;
}

// Draws each item of each row independently with probability `density`, so rows are ascending,
// without repeats, and may be empty. The same seed gives the same data within one build, which
// lets a failure be repeated from the seed in its trace.
TransactionList randomData(unsigned seed, int transactions, int items, double density) {
  std::mt19937 random(seed);
  std::bernoulli_distribution holds(density);
  Rows rows(static_cast<std::size_t>(transactions));
  for (auto& row : rows) {
    for (int i = 0; i < items; ++i) {
      if (holds(random)) row.push_back(i);
    }
  }
  // The item count is passed explicitly so that an item that was never drawn still belongs to the
  // data.
  return TransactionList::fromRows(rows, items);
}

// The limit of 1000 shown problems is far above what these small cases produce, so a test can look
// for any problem in report.shown and not just the first few.
CheckReport check(const TransactionList& data, std::int64_t minSupport,
                  const std::vector<ReportedItemset>& reported, const CountSum* sum = nullptr) {
  return checkItemsets(data, minSupport, reported, sum, 1000);
}

// Goes through the file parser, so the itemsets carry the line numbers that the expected messages
// quote. A parse error is recorded as a failure and an empty list returned, which lets the caller
// run on without touching an empty optional.
std::vector<ReportedItemset> parsed(const std::string& text) {
  const ItemsetFileRead read = parseItemsets(text, "r.txt");
  EXPECT_TRUE(read.itemsets.has_value()) << read.error;
  return read.itemsets.value_or(std::vector<ReportedItemset>{});
}

// True when some shown problem contains `text`.
bool names(const CheckReport& report, const std::string& text) {
  return std::ranges::any_of(report.shown,
                             [&](const std::string& line) { return line.find(text) != line.npos; });
}

std::string shown(const CheckReport& report) { return formatCheckReport(report); }

// Levels 1 and 2 are complete and correct, so nothing that is reported is wrong by itself. Only
// counting {0 1 2}, whose pairs are all reported, reveals the gap. Item 3 occurs once and is
// rightly left out.
TEST(Verify, FindsTheMissingTopItemsetThatComparingMinersCannotSee) {
  const TransactionList data = TransactionList::fromRows({{0, 1, 2}, {0, 1, 2}, {3}});
  const std::string result = "0 (2)\n1 (2)\n2 (2)\n0 1 (2)\n0 2 (2)\n1 2 (2)\n";
  CheckReport report = check(data, 2, parsed(result));
  EXPECT_FALSE(report.pass);
  EXPECT_EQ(report.problems, 1);
  ASSERT_EQ(report.shown.size(), 1u);
  EXPECT_EQ(report.shown[0],
            "missing: {0 1 2} occurs in 2 transactions (minimum 2) but is not reported");
  // The same text plus the missing line must pass. The single itemset of level 3 has nothing to
  // join with, hence 0 unreported joins up to level 4, and the 4 items include the infrequent item
  // 3.
  report = check(data, 2, parsed(result + "0 1 2 (2)\n"));
  EXPECT_TRUE(report.pass) << shown(report);
  EXPECT_EQ(formatCheckReport(report),
            "PASS: 7 itemsets (level 1: 3, level 2: 3, level 3: 1) at minimum support 2 of 3 "
            "transactions; checked: item numbers, duplicates, every support recounted, every "
            "subset, all 4 items and 0 unreported joins up to level 4 counted\n");
}

TEST(Verify, FailReportListsTheProblemsUnderTheSummary) {
  const TransactionList data = TransactionList::fromRows({{0, 1}, {0, 1}, {2}});
  // Two faults of different kinds: a support of 3 where item 1 occurs twice, and the pair {0 1}
  // left out. The pair is the 1 unreported join in the summary. Item 2 occurs once, below the
  // minimum, so its absence is no problem.
  const CheckReport report = check(data, 2, parsed("0 (2)\n1 (3)\n"));
  EXPECT_EQ(formatCheckReport(report),
            "FAIL: 2 problems; 2 itemsets (level 1: 2) at minimum support 2 of 3 transactions; "
            "checked: item numbers, duplicates, every support recounted, every subset, all 3 "
            "items and 1 unreported join up to level 2 counted\n"
            "  line 2: wrong support: {1} reported 3, counted 2\n"
            "  missing: {0 1} occurs in 2 transactions (minimum 2) but is not reported\n");
}

// A fixed data set of 8 transactions; its frequent itemsets at support 2 are
// edited by each case.
const TransactionList& handData() {
  // At support 2 the result has 16 lines: 5 items, 6 pairs, 4 triples and {0 1 2 3}. The 7 is
  // given because item 6 is in no row; it makes 0..6 the valid range, so a case can report item 6
  // as in range but never occurring. Item 5 occurs once. Changing a row means redoing the supports
  // and line numbers in the cases.
  static const TransactionList data = TransactionList::fromRows(
      {{0, 1, 2, 3}, {0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {0, 1, 2, 3}, {2, 4}, {0, 4}, {5}}, 7);
  return data;
}

// An edit of the correct result as text. Drops happen before additions, and additions go to the
// end.
struct WrongResult {
  const char* name;
  std::vector<std::string> drop;      // lines removed from the correct result
  std::vector<std::string> add;       // lines appended
  std::vector<std::string> expected;  // problems that must be shown, whole
};

void PrintTo(const WrongResult& c, std::ostream* os) { *os << c.name; }

class VerifyFails : public testing::TestWithParam<WrongResult> {};

// Builds the edited file, checks it and requires exactly the expected problems: each one is looked
// up whole, in any order, and the total must match, so an extra complaint fails the test as well.
TEST_P(VerifyFails, NamesTheItemset) {
  const WrongResult& c = GetParam();
  std::string text;
  std::vector<std::string> lines;
  std::string correct = formatItemsets(bruteForce(handData(), 2));
  // Splits at newlines and relies on the last line ending in one too, as pos moves to just past
  // the newline found.
  for (std::size_t pos = 0, end; pos < correct.size(); pos = end + 1) {
    end = correct.find('\n', pos);
    lines.push_back(correct.substr(pos, end - pos));
  }
  for (const std::string& line : c.drop) {
    const auto at = std::ranges::find(lines, line);
    // A dropped line must match whole, support included. A mistyped one stops the case here
    // instead of erasing at end().
    ASSERT_NE(at, lines.end()) << "no line " << line << " in\n" << correct;
    lines.erase(at);
  }
  lines.insert(lines.end(), c.add.begin(), c.add.end());
  for (const std::string& line : lines) text += line + "\n";
  const CheckReport report = check(handData(), 2, parsed(text));
  EXPECT_FALSE(report.pass);
  for (const std::string& problem : c.expected) {
    EXPECT_TRUE(std::ranges::find(report.shown, problem) != report.shown.end())
        << "expected \"" << problem << "\" in\n"
        << shown(report);
  }
  // The count covers the problems beyond the shown limit too, so nothing unexpected can hide
  // there.
  EXPECT_EQ(report.problems, static_cast<std::int64_t>(c.expected.size())) << shown(report);
}

// Several cases also fix what is not reported. With all triples dropped along with {0 1 2 3}, only
// the triples are missing, as the larger itemset has no reported subsets to join. Without {1 3},
// the triples above it are named but {0 1 2 3} is not: only subsets one item smaller are looked
// up. A duplicate gets one problem even when its support is wrong, and so does an itemset with an
// out-of-range or repeated item. Messages show items in the order written, as in {3 1}.
INSTANTIATE_TEST_SUITE_P(
    HandMade, VerifyFails,
    testing::Values(
        WrongResult{
            "MissingTopItemset",
            {"0 1 2 3 (2)"},
            {},
            {"missing: {0 1 2 3} occurs in 2 transactions (minimum 2) but is not reported"}},
        WrongResult{"MissingTopLevels",
                    {"0 1 2 3 (2)", "0 1 2 (3)", "0 1 3 (3)", "1 2 3 (3)", "0 2 3 (2)"},
                    {},
                    {"missing: {0 1 2} occurs in 3 transactions (minimum 2) but is not reported",
                     "missing: {0 1 3} occurs in 3 transactions (minimum 2) but is not reported",
                     "missing: {0 2 3} occurs in 2 transactions (minimum 2) but is not reported",
                     "missing: {1 2 3} occurs in 3 transactions (minimum 2) but is not reported"}},
        WrongResult{
            "MissingMiddleLevel",
            {"0 1 2 (3)", "0 1 3 (3)", "1 2 3 (3)", "0 2 3 (2)"},
            {},
            {"missing: {0 1 2} occurs in 3 transactions (minimum 2) but is not reported",
             "missing: {0 1 3} occurs in 3 transactions (minimum 2) but is not reported",
             "missing: {0 2 3} occurs in 2 transactions (minimum 2) but is not reported",
             "missing: {1 2 3} occurs in 3 transactions (minimum 2) but is not reported",
             "line 12: subset missing: {0 1 2 3} is reported but its subset {1 2 3} is not",
             "line 12: subset missing: {0 1 2 3} is reported but its subset {0 2 3} is not",
             "line 12: subset missing: {0 1 2 3} is reported but its subset {0 1 3} is not",
             "line 12: subset missing: {0 1 2 3} is reported but its subset {0 1 2} is not"}},
        WrongResult{"MissingMiddleItemset",
                    {"1 3 (4)"},
                    {},
                    {"missing: {1 3} occurs in 4 transactions (minimum 2) but is not reported",
                     "line 12: subset missing: {0 1 3} is reported but its subset {1 3} is not",
                     "line 14: subset missing: {1 2 3} is reported but its subset {1 3} is not"}},
        WrongResult{"MissingItem",
                    {"4 (2)"},
                    {},
                    {"missing: {4} occurs in 2 transactions (minimum 2) but is not reported"}},
        WrongResult{"WrongSupport",
                    {"1 3 (4)"},
                    {"3 1 (7)"},
                    {"line 16: wrong support: {3 1} reported 7, counted 4"}},
        WrongResult{"WrongSupportOfTopItemset",
                    {"0 1 2 3 (2)"},
                    {"0 1 2 3 (3)"},
                    {"line 16: wrong support: {0 1 2 3} reported 3, counted 2"}},
        WrongResult{"ExtraInfrequent",
                    {},
                    {"2 4 (1)"},
                    {"line 17: infrequent: {2 4} reported with support 1, below the minimum 2"}},
        WrongResult{"ExtraInfrequentWithInventedSupport",
                    {},
                    {"4 2 (2)"},
                    {"line 17: wrong support: {4 2} reported 2, counted 1, below the minimum 2"}},
        WrongResult{"ExtraWithoutSubsets",
                    {},
                    {"6 5 (3)"},
                    {"line 17: wrong support: {6 5} reported 3, counted 0, below the minimum 2",
                     "line 17: subset missing: {6 5} is reported but its subset {6} is not",
                     "line 17: subset missing: {6 5} is reported but its subset {5} is not"}},
        WrongResult{"ExtraAboveTheTop",
                    {},
                    {"0 1 2 3 4 (2)"},
                    {"line 17: wrong support: {0 1 2 3 4} reported 2, counted 0, below the "
                     "minimum 2",
                     "line 17: subset missing: {0 1 2 3 4} is reported but its subset {1 2 3 4} is "
                     "not",
                     "line 17: subset missing: {0 1 2 3 4} is reported but its subset {0 2 3 4} is "
                     "not",
                     "line 17: subset missing: {0 1 2 3 4} is reported but its subset {0 1 3 4} is "
                     "not",
                     "line 17: subset missing: {0 1 2 3 4} is reported but its subset {0 1 2 4} is "
                     "not"}},
        WrongResult{"Duplicate",
                    {},
                    {"0 1 (5)"},
                    {"line 17: duplicate: {0 1} is reported again (first on line 6)"}},
        WrongResult{"DuplicateInAnotherOrder",
                    {},
                    {"2 1 0 (3)"},
                    {"line 17: duplicate: {2 1 0} is reported again (first on line 12)"}},
        WrongResult{"ItemOutOfRange",
                    {},
                    {"0 7 (2)"},
                    {"line 17: item out of range: {0 7} holds item 7, outside 0..6 (the data has 7 "
                     "items)"}},
        WrongResult{"HugeItem",
                    {},
                    {"2147483647 (2)"},
                    {"line 17: item out of range: {2147483647} holds item 2147483647, outside 0..6 "
                     "(the data has 7 items)"}},
        WrongResult{"RepeatedItem",
                    {},
                    {"1 1 (6)"},
                    {"line 17: repeated item: {1 1} holds item 1 more than once"}},
        WrongResult{"EmptyItemsetWrongCount",
                    {},
                    {"(7)"},
                    {"line 17: wrong support: the empty itemset {} reported 7, counted 8"}},
        WrongResult{"EmptyItemsetTwice",
                    {},
                    {"(8)", "(8)"},
                    {"line 18: duplicate: {} is reported again (first on line 17)"}}),
    [](const testing::TestParamInfo<WrongResult>& info) { return std::string(info.param.name); });

TEST(Verify, HandDataResultPassesAsWrittenAndWithTheEmptyItemset) {
  const std::string correct = formatItemsets(bruteForce(handData(), 2));
  EXPECT_TRUE(check(handData(), 2, parsed(correct)).pass);
  // The empty itemset is held by every transaction, so its right count is 8, the size of the data.
  // The check before shows that leaving it out is accepted too.
  const CheckReport report = check(handData(), 2, parsed("(8)\n" + correct));
  EXPECT_TRUE(report.pass) << shown(report);
  EXPECT_NE(report.summary.find("the empty itemset against the transaction count"),
            std::string::npos)
      << report.summary;
}

// Levels 1 and 2 empty must not end the check before level 3.
TEST(Verify, AnItemsetAboveEmptyLevelsIsStillRecounted) {
  // No item occurs more than 5 times, so at minimum 6 the correct result is empty. The 4 problems
  // are the wrong support of {0 1 2} and its three unreported pairs.
  const CheckReport report = check(handData(), 6, parsed("0 1 2 (6)\n"));
  EXPECT_FALSE(report.pass);
  EXPECT_EQ(report.problems, 4) << shown(report);
  EXPECT_TRUE(
      names(report, "line 1: wrong support: {0 1 2} reported 6, counted 3, below the minimum 6"))
      << shown(report);
  EXPECT_TRUE(
      names(report, "line 1: subset missing: {0 1 2} is reported but its subset {1 2} is not"))
      << shown(report);
}

TEST(Verify, MinimumBelowOneFails) {
  const CheckReport report = check(handData(), 0, {});
  EXPECT_FALSE(report.pass);
  // The whole list is compared: a minimum of 0 gives this one problem, with no complaints about
  // itemsets that were not reported.
  EXPECT_EQ(report.shown, std::vector<std::string>{"minimum support 0: it must be at least 1"});
}

TEST(Verify, ShowsOnlyTheFirstProblemsButCountsThemAll) {
  std::vector<ReportedItemset> reported;
  // Each {i i} repeats an item, which gives 7 problems. Items 0 to 4 are frequent but not
  // reported, so the total must be above 7. The last field is the line number; 0 stands for an
  // itemset that came from no file.
  for (int i = 0; i < 7; ++i) reported.push_back({{i, i}, 2, 0});
  // Calls checkItemsets directly, because the helper would pass a limit of 1000 and nothing would
  // be cut off.
  const CheckReport report = checkItemsets(handData(), 2, reported, nullptr, 3);
  EXPECT_EQ(report.shown.size(), 3u);
  EXPECT_GT(report.problems, 7);
  EXPECT_NE(formatCheckReport(report).find("(the first 3 below)"), std::string::npos);
}

// Small random data sets: sparse and dense, several minimum supports.
struct RandomCase {
  unsigned seed;
  int transactions;
  int items;
  double density;
  std::int64_t minSupport;
};

// Three densities times four minimums give 12 cases, each with its own seed. With 30 transactions
// and 9 items brute force stays cheap enough for the tests that run a check for every single
// itemset.
std::vector<RandomCase> randomCases() {
  std::vector<RandomCase> cases;
  unsigned seed = 1;
  for (const double density : {0.2, 0.5, 0.8}) {
    for (const std::int64_t minSupport : {1, 2, 5, 12}) {
      cases.push_back({seed++, 30, 9, density, minSupport});
    }
  }
  return cases;
}

// Checks each result twice, first handed over directly and then through a file text that is as
// untidy as the format allows, so neither the order of items and lines nor the line endings may
// matter.
TEST(VerifyRandom, CorrectResultsPassInEveryWrittenForm) {
  for (const RandomCase& c : randomCases()) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + ", minimum " + std::to_string(c.minSupport));
    const TransactionList data = randomData(c.seed, c.transactions, c.items, c.density);
    const FrequentItemsets result = bruteForce(data, c.minSupport);
    CheckReport report = check(data, c.minSupport, toReported(result));
    EXPECT_TRUE(report.pass) << shown(report);
    // Searches for the singular "itemset", which also matches "itemsets", so a result of one needs
    // no special case.
    EXPECT_NE(report.summary.find(std::to_string(result.total()) + " itemset"), std::string::npos)
        << report.summary;
    // Items reversed within each line, lines shuffled, the empty itemset first, CRLF.
    std::vector<ReportedItemset> reported = toReported(result);
    std::mt19937 random(c.seed);
    for (ReportedItemset& r : reported) std::ranges::reverse(r.items);
    std::ranges::shuffle(reported, random);
    std::string text;
    // Writes one line of the file. With no items it leaves just the count in parentheses, which is
    // how the empty itemset is written.
    const auto line = [&text](std::span<const int> items, std::int64_t support) {
      for (int item : items) text.append(std::to_string(item)).append(" ");
      text.append("(").append(std::to_string(support)).append(")\r\n");
    };
    // Its support is the number of transactions, 30, above the largest minimum of 12, so it is not
    // infrequent in any of the cases.
    line({}, data.numTransactions());
    for (const ReportedItemset& r : reported) line(r.items, r.support);
    report = check(data, c.minSupport, parsed(text));
    EXPECT_TRUE(report.pass) << shown(report);
  }
}

// Every fault of one itemset in a correct result is caught and named: each
// frequent itemset dropped, each support off by one, each infrequent itemset
// that occurs added with its true support.
TEST(VerifyRandom, EverySingleItemsetFaultIsNamed) {
  for (const RandomCase& c : randomCases()) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + ", minimum " + std::to_string(c.minSupport));
    const TransactionList data = randomData(c.seed, c.transactions, c.items, c.density);
    const std::vector<ReportedItemset> correct = toReported(bruteForce(data, c.minSupport));
    for (std::size_t i = 0; i < correct.size(); ++i) {
      std::vector<ReportedItemset> reported = correct;
      // The copy is made afresh for each fault, so every check sees exactly one itemset changed.
      reported.erase(reported.begin() + static_cast<std::ptrdiff_t>(i));
      const CheckReport report = check(data, c.minSupport, reported);
      const std::string name = showItemset(correct[i].items);
      // Only part of the message is compared. Dropping a small itemset also brings subset
      // complaints from the larger ones, and these are allowed here.
      ASSERT_TRUE(
          names(report, "missing: " + name + " occurs in " + std::to_string(correct[i].support)))
          << "dropped " << name << "\n"
          << shown(report);
      reported = correct;
      // Alternates between one too many and one too few, so both directions are covered. One too
      // few can fall below the minimum, as when a support of 1 is reported as 0 at minimum 1; it
      // must still be called a wrong support.
      reported[i].support += i % 2 == 0 ? 1 : -1;
      ASSERT_TRUE(names(check(data, c.minSupport, reported), "wrong support: " + name)) << name;
    }
    // At minimum 1 this lists every itemset that occurs at all, which makes it the source of the
    // infrequent ones to add. For cases whose own minimum is 1 the loop skips them all.
    const FrequentItemsets all = bruteForce(data, 1);
    for (const ReportedItemset& extra : toReported(all)) {
      if (extra.support >= c.minSupport) continue;
      std::vector<ReportedItemset> reported = correct;
      reported.push_back(extra);
      // The support is true, so the message must say infrequent and not wrong support. Subsets of
      // the added itemset may be infrequent and unreported too, so other problems can stand beside
      // it.
      ASSERT_TRUE(names(check(data, c.minSupport, reported),
                        "infrequent: " + showItemset(extra.items) + " reported with support " +
                            std::to_string(extra.support)));
    }
  }
}

TEST(Verify, NothingFrequentAndNoTransactionsPass) {
  const TransactionList data = randomData(7, 20, 6, 0.3);
  // No itemset can occur 21 times in 20 transactions, so the empty report is the correct result
  // whatever the random rows hold.
  EXPECT_TRUE(check(data, 21, {}).pass);
  EXPECT_FALSE(check(data, 21, {{{}, 20, 0}}).pass) << "the empty itemset is below the minimum";
  // At minimum 20 the empty itemset just qualifies. An item would have to be in all 20 rows to be
  // missing here, which at density 0.3 is next to impossible.
  EXPECT_TRUE(check(data, 20, {{{}, 20, 0}}).pass);
  const TransactionList none;
  const CheckReport report = check(none, 1, {});
  EXPECT_TRUE(report.pass) << shown(report);
  EXPECT_NE(report.summary.find("of 0 transactions"), std::string::npos) << report.summary;
  EXPECT_EQ(
      check(none, 1, {{{0}, 1, 0}}).shown,
      std::vector<std::string>{"item out of range: {0} holds item 0, but the data has no items"});
}

// The local counts of one process, recorded call by call, replayed into
// another process's CountSum: the same sums MPI would make over two processes.
struct TwoProcesses {
  // One entry per call of record, in call order, holding that call's counts.
  std::vector<std::vector<std::int64_t>> recorded;
  std::size_t next = 0;
  // Cleared when the replaying check asks for a sum that was not recorded or has another length.
  // That would mean the two processes had stopped making the same calls, which a real sum over
  // processes needs.
  bool inStep = true;
  // Leaves the counts as they are, so the recording check sees only its own part of the data. Its
  // report is therefore of no use and the callers ignore it.
  CountSum record = [this](std::span<std::int64_t> counts) {
    recorded.emplace_back(counts.begin(), counts.end());
  };
  CountSum addRecorded = [this](std::span<std::int64_t> counts) {
    if (next >= recorded.size() || recorded[next].size() != counts.size()) {
      inStep = false;
    } else {
      for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += recorded[next][i];
    }
    // Advances after a mismatch too, so comparing `next` with the number of recorded calls shows
    // surplus calls as well as calls never made.
    ++next;
  };
};

// Checks the whole result against one part of the rows while the other part's counts are added in.
// This works only if the sequence and sizes of the sums follow from the report, the minimum and
// the item count, not from local counts, as the recording check runs without the other part.
TEST(VerifyCountSum, HalvesCheckedWithTheOtherHalfsCountsPassTheWholeResult) {
  for (const RandomCase& c : randomCases()) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + ", minimum " + std::to_string(c.minSupport));
    const TransactionList whole = randomData(c.seed, c.transactions, c.items, c.density);
    Rows first;
    Rows second;
    for (int t = 0; t < whole.numTransactions(); ++t) {
      const std::span<const int> row = whole.transaction(t);
      (t % 3 == 0 ? first : second).emplace_back(row.begin(), row.end());
    }
    // Both parts get the item count of the whole. Derived from its own rows, a part lacking the
    // highest item would have fewer items, and its counts would not line up with the other's.
    const TransactionList a = TransactionList::fromRows(first, whole.numItems);
    const TransactionList b = TransactionList::fromRows(second, whole.numItems);
    std::vector<ReportedItemset> reported = toReported(bruteForce(whole, c.minSupport));

    TwoProcesses processes;
    // Must run before the check of `a`, which replays what is recorded here.
    check(b, c.minSupport, reported, &processes.record);
    ASSERT_FALSE(processes.recorded.empty());
    CheckReport report = check(a, c.minSupport, reported, &processes.addRecorded);
    EXPECT_TRUE(report.pass) << shown(report);
    EXPECT_TRUE(processes.inStep);
    EXPECT_EQ(processes.next, processes.recorded.size());
    // The transaction count must be summed as well: 30, not the 10 rows that `a` holds.
    EXPECT_NE(report.summary.find("of " + std::to_string(c.transactions) + " transactions"),
              std::string::npos)
        << report.summary;
    // When nothing is frequent in the whole, nothing is frequent in a part either, so the part
    // alone would rightly pass and there is nothing to test.
    if (!reported.empty()) {
      EXPECT_FALSE(check(a, c.minSupport, reported).pass) << "half alone";
    }

    // A fault is found from the summed counts too.
    if (reported.size() < 2) continue;
    // A copy, since pop_back destroys the element. The last itemset is one of the largest, so no
    // reported itemset has it as a subset.
    const ReportedItemset dropped = reported.back();
    reported.pop_back();
    // A fresh recorder: the shorter report can lead to other sums, and the old one has already
    // been replayed to its end.
    TwoProcesses again;
    check(b, c.minSupport, reported, &again.record);
    report = check(a, c.minSupport, reported, &again.addRecorded);
    EXPECT_TRUE(names(report, "missing: " + showItemset(dropped.items) + " occurs in " +
                                  std::to_string(dropped.support) + " transaction"))
        << shown(report);
  }
}

// Enough items and transactions that the bitsets are built in two blocks of
// transactions and the pair counters in several blocks of rows. Transaction
// t holds items t mod 5000 and t + 1 mod 5000, so each item occurs 24 times,
// each pair of neighbours 12 times, and no three items together.
TEST(VerifyLarge, CountsInBlocksAgreeWithTheKnownResult) {
  // 60000 / 5000 makes 12 rounds. Item i is the first of its row 12 times and the second 12 times,
  // which gives 24, while the pair {i, i+1} is one row per round, 12. A minimum of 10 keeps both.
  constexpr int kItems = 5000;
  constexpr int kTransactions = 60000;
  Rows rows;
  for (int t = 0; t < kTransactions; ++t) rows.push_back({t % kItems, (t + 1) % kItems});
  const TransactionList data = TransactionList::fromRows(rows);
  std::vector<ReportedItemset> reported;
  for (int i = 0; i < kItems; ++i) reported.push_back({{i}, 24, 0});
  // The last pair wraps around to {4999 0} and is reported in that descending order, as in its
  // rows.
  for (int i = 0; i < kItems; ++i) reported.push_back({{i, (i + 1) % kItems}, 12, 0});
  CheckReport report = check(data, 10, reported);
  EXPECT_TRUE(report.pass) << shown(report);

  // The last neighbours hold rows in both blocks of transactions.
  std::vector<ReportedItemset> wrong = reported;
  // Pairs start at index 5000, so 9998 is the pair of i = 4998. It is changed before the erase
  // below, which shifts every later index down by one.
  wrong[2 * kItems - 2].support = 13;
  // Index 5002 is the pair of i = 2, {2 3}.
  wrong.erase(wrong.begin() + kItems + 2);
  report = check(data, 10, wrong);
  // Exactly two problems, so the other 9998 itemsets must still agree across the blocks.
  EXPECT_EQ(report.problems, 2) << shown(report);
  EXPECT_TRUE(names(report, "wrong support: {4998 4999} reported 13, counted 12")) << shown(report);
  EXPECT_TRUE(names(report, "missing: {2 3} occurs in 12 transactions")) << shown(report);
  // Pairs far apart in the triangle: the first and last item.
  wrong = reported;
  // Removes {4999 0}, the wrapped pair. A missing itemset is named with its items ascending, so
  // the message says {0 4999}.
  wrong.pop_back();
  EXPECT_TRUE(names(check(data, 10, wrong), "missing: {0 4999} occurs in 12 transactions"));
}

}  // namespace
