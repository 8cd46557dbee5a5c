// Tests of the independent checker over small random data whose frequent
// itemsets are enumerated by brute force: correct results PASS in any written
// form, every single-itemset fault is caught and named, the counts summed
// over a split of the data through a CountSum give the whole data's verdict,
// and counting in several blocks agrees with a known result.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "check/verify.h"
#include "results/read/itemset_file.h"
#include "tests/check/verify_test_support.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::results;
using namespace apriori::check;

namespace {

using namespace verify_test;

// Small random data sets: sparse and dense, several minimum supports.
struct RandomCase {
  unsigned seed;
  int transactions;
  int items;
  double density;
  std::int64_t minSupport;
};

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

TEST(VerifyRandom, CorrectResultsPassInEveryWrittenForm) {
  for (const RandomCase& c : randomCases()) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + ", minimum " + std::to_string(c.minSupport));
    const TransactionList data = randomData(c.seed, c.transactions, c.items, c.density);
    const FrequentItemsets result = bruteForce(data, c.minSupport);
    CheckReport report = check(data, c.minSupport, toReported(result));
    EXPECT_TRUE(report.pass) << shown(report);
    EXPECT_NE(report.summary.find(std::to_string(result.total()) + " itemset"), std::string::npos)
        << report.summary;
    // Items reversed within each line, lines shuffled, the empty itemset first, CRLF.
    std::vector<ReportedItemset> reported = toReported(result);
    std::mt19937 random(c.seed);
    for (ReportedItemset& r : reported) std::ranges::reverse(r.items);
    std::ranges::shuffle(reported, random);
    std::string text;
    const auto line = [&text](std::span<const int> items, std::int64_t support) {
      for (int item : items) text.append(std::to_string(item)).append(" ");
      text.append("(").append(std::to_string(support)).append(")\r\n");
    };
    line({}, data.numTransactions());
    for (const ReportedItemset& r : reported) line(r.items, r.support);
    report = checkText(data, c.minSupport, text);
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
    for (std::size_t i = 0; i < correct.size(); i += kFaultStep) {
      std::vector<ReportedItemset> reported = correct;
      reported.erase(reported.begin() + static_cast<std::ptrdiff_t>(i));
      const CheckReport report = check(data, c.minSupport, reported);
      const std::string name = showItemset(correct[i].items);
      ASSERT_TRUE(
          names(report, "missing: " + name + " occurs in " + std::to_string(correct[i].support)))
          << "dropped " << name << "\n"
          << shown(report);
      reported = correct;
      reported[i].support += i % 2 == 0 ? 1 : -1;
      ASSERT_TRUE(names(check(data, c.minSupport, reported), "wrong support: " + name)) << name;
    }
    const FrequentItemsets all = bruteForce(data, 1);
    for (const ReportedItemset& extra : toReported(all)) {
      if (extra.support >= c.minSupport) continue;
      std::vector<ReportedItemset> reported = correct;
      reported.push_back(extra);
      ASSERT_TRUE(names(check(data, c.minSupport, reported),
                        "infrequent: " + showItemset(extra.items) + " reported with support " +
                            std::to_string(extra.support)));
    }
  }
}

// The local counts of one process, recorded call by call, replayed into
// another process's CountSum: the same sums MPI would make over two processes.
struct TwoProcesses {
  std::vector<std::vector<std::int64_t>> recorded;
  std::size_t next = 0;
  bool inStep = true;
  CountSum record = [this](std::span<std::int64_t> counts) {
    recorded.emplace_back(counts.begin(), counts.end());
  };
  CountSum addRecorded = [this](std::span<std::int64_t> counts) {
    if (next >= recorded.size() || recorded[next].size() != counts.size()) {
      inStep = false;
    } else {
      for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += recorded[next][i];
    }
    ++next;
  };
};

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
    const TransactionList a = TransactionList::fromRows(first, whole.numItems);
    const TransactionList b = TransactionList::fromRows(second, whole.numItems);
    std::vector<ReportedItemset> reported = toReported(bruteForce(whole, c.minSupport));

    TwoProcesses processes;
    check(b, c.minSupport, reported, &processes.record);
    ASSERT_FALSE(processes.recorded.empty());
    CheckReport report = check(a, c.minSupport, reported, &processes.addRecorded);
    EXPECT_TRUE(report.pass) << shown(report);
    EXPECT_TRUE(processes.inStep);
    EXPECT_EQ(processes.next, processes.recorded.size());
    EXPECT_NE(report.summary.find("of " + std::to_string(c.transactions) + " transactions"),
              std::string::npos)
        << report.summary;
    if (!reported.empty()) {
      EXPECT_FALSE(check(a, c.minSupport, reported).pass) << "half alone";
    }

    // A fault is found from the summed counts too.
    if (reported.size() < 2) continue;
    const ReportedItemset dropped = reported.back();
    reported.pop_back();
    TwoProcesses again;
    check(b, c.minSupport, reported, &again.record);
    report = check(a, c.minSupport, reported, &again.addRecorded);
    EXPECT_TRUE(names(report, "missing: " + showItemset(dropped.items) + " occurs in " +
                                  std::to_string(dropped.support) + " transaction"))
        << shown(report);
  }
}

TEST(VerifyCountSum, TwoCheckersAtOnceGiveTheWholeDatasVerdict) {
  const TransactionList whole = randomData(11, 60, 10, 0.5);
  Rows shares[2];
  for (int t = 0; t < whole.numTransactions(); ++t) {
    const std::span<const int> row = whole.transaction(t);
    shares[t % 2].emplace_back(row.begin(), row.end());
  }
  const TransactionList data[2] = {TransactionList::fromRows(shares[0], whole.numItems),
                                   TransactionList::fromRows(shares[1], whole.numItems)};
  std::vector<ReportedItemset> correct = toReported(bruteForce(whole, 8));
  ASSERT_GT(correct.size(), 50u);
  std::vector<ReportedItemset> wrong = correct;
  wrong[40].support += 1;
  for (const auto* reported : {&correct, &wrong}) {
    PairedSum sum;
    CheckReport reports[2];
    std::thread second([&] {
      const CountSum party = sum.party(1);
      reports[1] = check(data[1], 8, *reported, &party);
      sum.finish(1);
    });
    const CountSum party = sum.party(0);
    reports[0] = check(data[0], 8, *reported, &party);
    sum.finish(0);
    second.join();
    EXPECT_FALSE(sum.outOfStep());
    EXPECT_EQ(sum.calls(0), sum.calls(1));
    EXPECT_GT(sum.calls(0), 2);
    for (const CheckReport& report : reports) {
      EXPECT_EQ(report.pass, reported == &correct) << shown(report);
      EXPECT_EQ(formatCheckReport(report), formatCheckReport(reports[0]));
    }
  }
  EXPECT_TRUE(names(check(whole, 8, wrong), "wrong support: " + showItemset(wrong[40].items)));
}

// Enough items and transactions that the pair counters are counted in
// several blocks of rows and every item's transactions are a list (each is
// in few of them). Transaction t holds items t mod 5000 and t + 1 mod 5000,
// so each item occurs 24 times, each pair of neighbours 12 times, and no
// three items together.
TEST(VerifyLarge, CountsInBlocksAgreeWithTheKnownResult) {
  constexpr int kItems = 5000;
  constexpr int kTransactions = 60000;
  Rows rows;
  for (int t = 0; t < kTransactions; ++t) rows.push_back({t % kItems, (t + 1) % kItems});
  const TransactionList data = TransactionList::fromRows(rows);
  std::vector<ReportedItemset> reported;
  for (int i = 0; i < kItems; ++i) reported.push_back({{i}, 24, 0});
  for (int i = 0; i < kItems; ++i) reported.push_back({{i, (i + 1) % kItems}, 12, 0});
  CheckReport report = check(data, 10, reported);
  EXPECT_TRUE(report.pass) << shown(report);

  // The last neighbours hold rows at both ends of the transactions.
  std::vector<ReportedItemset> wrong = reported;
  wrong[2 * kItems - 2].support = 13;
  wrong.erase(wrong.begin() + kItems + 2);
  report = check(data, 10, wrong);
  EXPECT_EQ(report.problems, 2) << shown(report);
  EXPECT_TRUE(names(report, "wrong support: {4998 4999} reported 13, counted 12")) << shown(report);
  EXPECT_TRUE(names(report, "missing: {2 3} occurs in 12 transactions")) << shown(report);
  // Pairs far apart in the triangle: the first and last item.
  wrong = reported;
  wrong.pop_back();
  EXPECT_TRUE(names(check(data, 10, wrong), "missing: {0 4999} occurs in 12 transactions"));
}

}  // namespace
