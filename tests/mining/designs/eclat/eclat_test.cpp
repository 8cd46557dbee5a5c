// Tests of the eclat design beyond the registry's parameterised suites:
// every form of sets (forced, and the automatic rule pushed into every change
// of form) on 1 to 3 threads with work handed out at every node, against the
// brute-force oracle; the rule that chooses the form; closed and maximal
// targets against a filter of the oracle; size limits; what "auto" picks.
// The order of the output and its parts: eclat_parts_test.cpp.
#include "mining/designs/eclat/eclat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "mining/designs/design.h"
#include "tests/mining/designs/eclat/eclat_test_support.h"

using namespace apriori::data;
using namespace apriori::mining;

namespace {

using namespace eclat_test;

// Every form forced, 1 to 3 threads, with and without cut-up tasks: the
// oracle's result each time, and the forced form is the only one built.
TEST(Eclat, EveryFormAndThreadCountAgreesWithTheOracle) {
  for (const DataCase& c : dataCases()) {
    const EclatData data(TransactionList::fromRows(c.rows, c.numItems));
    for (std::int64_t support : c.supports) {
      const FrequentItemsets expected = bruteForce(c.rows, support);
      for (const SetConfig& config : kConfigs) {
        const EclatForm form = config.form;
        for (int threads : {1, 2, 3}) {
          for (bool split : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + ", support " + std::to_string(support) + ", " +
                         config.name + ", " + std::to_string(threads) + " threads" +
                         (split ? ", split" : ""));
            EclatOptions options = splitEverything(config);
            options.tasks.eager = split;
            EclatTrace trace;
            const FrequentItemsets result =
                mineWith(data, paramsOf(support, threads), options, &trace);
            ASSERT_EQ(result, expected) << "got:\n"
                                        << show(result) << "expected:\n"
                                        << show(expected);
            if (form == EclatForm::automatic) continue;
            for (EclatForm other : kForms) {
              if (other != form) {
                EXPECT_EQ(trace.classes.byForm[static_cast<int>(other)], 0u) << formName(other);
              }
            }
            if (trace.root != EclatForm::automatic) {
              EXPECT_EQ(trace.root, form);
            }
          }
        }
      }
    }
  }
}

// The automatic choice takes every form somewhere: bitsets at a dense root,
// diffsets below them, tid lists at a sparse root (here 3,000 rows of a few
// of 400 items, where a bitset is 375 bytes and an item's tid list 30).
TEST(Eclat, AutomaticFormsFollowTheData) {
  const std::vector<DataCase> cases = dataCases();
  EclatTrace trace;
  const EclatData dense(TransactionList::fromRows(cases[0].rows, cases[0].numItems));
  const FrequentItemsets denseResult = bruteForce(cases[0].rows, 20);
  EXPECT_EQ(mineWith(dense, paramsOf(20, 1), {}, &trace), denseResult);
  EXPECT_EQ(trace.root, EclatForm::bitsets);
  // Bitsets of three words are cheap: diffsets come only when ids cost as
  // little as a word.
  EclatOptions cheapIds;
  cheapIds.idCost = 1;
  EXPECT_EQ(mineWith(dense, paramsOf(20, 1), cheapIds, &trace), denseResult);
  EXPECT_EQ(trace.root, EclatForm::bitsets);
  EXPECT_GT(trace.classes.byForm[static_cast<int>(EclatForm::diffsets)], 0u);
  // Free ids: tid lists (with rows built from the bitsets) below the root.
  cheapIds.idCost = 0;
  cheapIds.root = EclatForm::bitsets;
  EXPECT_EQ(mineWith(dense, paramsOf(20, 1), cheapIds, &trace), denseResult);
  EXPECT_EQ(trace.root, EclatForm::bitsets);
  EXPECT_GT(trace.classes.byForm[static_cast<int>(EclatForm::tidLists)], 0u);
  std::mt19937 rng(5);
  Rows rows = randomRows(rng, 3000, 400, 6, 0.02, 0.01);
  for (std::size_t r = 0; r < rows.size(); r += 50) rows[r].insert(rows[r].end(), {398, 399});
  const EclatData sparse(TransactionList::fromRows(rows, 400));
  const FrequentItemsets sparseResult = mineWith(sparse, paramsOf(3, 1), {}, &trace);
  EXPECT_EQ(sparseResult, bruteForce(rows, 3));
  EXPECT_EQ(trace.root, EclatForm::tidLists);
  EXPECT_GT(trace.classes.byForm[static_cast<int>(EclatForm::tidLists)], 0u);
  // Small classes of their own rows take bitsets below the tid lists.
  EXPECT_GT(trace.classes.byForm[static_cast<int>(EclatForm::bitsets)], 0u);
}

struct FormCase {
  const char* name;
  EclatForm parent;
  ClassShape shape;  // entries, tids, diffs, words, rowLength
  EclatForm expected;
};

// The rule weighs the work of each form (mining/designs/eclat/sets.h) with ids at 8 words;
// the cases sit on either side of its balances.
TEST(Eclat, FormRuleWeighsTheWorkOfEachForm) {
  const FormCase cases[] = {
      {"narrow bitsets stay", EclatForm::bitsets, {2, 10, 100, 10, 1}, EclatForm::bitsets},
      {"a single entry stays a bitset",
       EclatForm::bitsets,
       {1, 500, 0, 1000, 1},
       EclatForm::bitsets},
      {"small differences in wide sets",
       EclatForm::bitsets,
       {2, 100, 9, 1000, 1},
       EclatForm::diffsets},
      {"few ids in wide sets", EclatForm::bitsets, {2, 9, 100, 1000, 1}, EclatForm::tidLists},
      {"sparse tid lists over many rows stay",
       EclatForm::tidLists,
       {4, 40, 39960, 157, 0.004},
       EclatForm::tidLists},
      // Built from tid lists, a class numbers its own rows: 1,001 rows are
      // bitsets of 16 words, where the complements into diffsets cost more.
      {"dense tid lists turn to bitsets of their own rows",
       EclatForm::tidLists,
       {8, 8000, 8, 16, 8},
       EclatForm::bitsets},
      {"diffsets stay", EclatForm::diffsets, {2, 4000, 4000, 10, 1}, EclatForm::diffsets},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormRule rule;
    rule.idCost = 8;
    EXPECT_EQ(formName(chooseForm(c.parent, rule, c.shape)), std::string(formName(c.expected)));
    rule.force = EclatForm::tidLists;
    EXPECT_EQ(chooseForm(c.parent, rule, c.shape), EclatForm::tidLists);
  }
  FormRule rule;
  rule.rowLength = 10;
  // 1,000 items of 1,000 ids in 100,000 rows: counting pairs from the rows
  // beats 500,000 ANDs of 1,563 words.
  EXPECT_EQ(rootForm(rule, 1000, 1000000, 1563), EclatForm::tidLists);
  // 40 items of 2,000 ids in 3,196 rows (chess-like): bitsets.
  EXPECT_EQ(rootForm(rule, 40, 80000, 50), EclatForm::bitsets);
}

// Closed and maximal against the oracle filtered, with and without sizes.
TEST(Eclat, ClosedAndMaximalAgreeWithTheFilteredOracle) {
  for (const DataCase& c : dataCases()) {
    const EclatData data(TransactionList::fromRows(c.rows, c.numItems));
    for (std::int64_t support : c.supports) {
      const FrequentItemsets all = bruteForce(c.rows, support);
      for (Target target : {Target::closed, Target::maximal}) {
        const FrequentItemsets wanted = targetOf(all, target);
        for (auto [minSize, maxSize] : {std::pair{1, 0}, {2, 3}, {3, 0}, {1, 1}}) {
          const FrequentItemsets expected = sizesOf(wanted, minSize, maxSize);
          for (const SetConfig& config : kConfigs) {
            for (int threads : {1, 3}) {
              SCOPED_TRACE(std::string(c.name) + ", support " + std::to_string(support) +
                           (target == Target::closed ? ", closed" : ", maximal") + ", sizes " +
                           std::to_string(minSize) + ".." + std::to_string(maxSize) + ", " +
                           config.name + ", " + std::to_string(threads) + " threads");
              const FrequentItemsets result =
                  mineWith(data, paramsOf(support, threads, target, minSize, maxSize),
                           splitEverything(config));
              ASSERT_EQ(result, expected) << "got:\n"
                                          << show(result) << "expected:\n"
                                          << show(expected);
            }
          }
        }
      }
    }
  }
}

TEST(Eclat, SizeLimitsKeepExactlyTheSizesAsked) {
  const struct {
    int minSize, maxSize;
  } limits[] = {{1, 0}, {2, 0}, {1, 1}, {1, 2}, {3, 4}, {4, 4}, {0, 0}, {-3, 2}, {5, 3}, {12, 0}};
  for (const DataCase& c : dataCases()) {
    const EclatData data(TransactionList::fromRows(c.rows, c.numItems));
    const std::int64_t support = c.supports[1];
    const FrequentItemsets all = bruteForce(c.rows, support);
    for (const auto& limit : limits) {
      for (const SetConfig& config : kConfigs) {
        for (int threads : {1, 2}) {
          SCOPED_TRACE(std::string(c.name) + ", sizes " + std::to_string(limit.minSize) + ".." +
                       std::to_string(limit.maxSize) + ", " + config.name + ", " +
                       std::to_string(threads) + " threads");
          const FrequentItemsets result =
              mineWith(data, paramsOf(support, threads, Target::all, limit.minSize, limit.maxSize),
                       splitEverything(config));
          ASSERT_EQ(result, sizesOf(all, std::max(1, limit.minSize), limit.maxSize))
              << show(result);
        }
      }
    }
  }
}

struct AutoCase {
  const char* name;
  bool sparse;  // 1,000 rows of 3 of 200 items, else of 30 of 40
  std::int64_t minSupport;
  int threads;
  Target target;
  bool withSum;
  const char* expected;
};

TEST(AutoDesign, PicksFromTheDataAndTheParameters) {
  std::mt19937 rng(11);
  Rows sparseRows(1000), denseRows(1000);
  std::uniform_int_distribution<int> anyOf200(0, 199), anyOf40(0, 39);
  for (auto& row : sparseRows)
    for (int k = 0; k < 3; ++k) row.push_back(anyOf200(rng));
  for (auto& row : denseRows)
    for (int k = 0; k < 30; ++k) row.push_back(anyOf40(rng));
  const TransactionList sparse = TransactionList::fromRows(sparseRows, 200);
  const TransactionList dense = TransactionList::fromRows(denseRows, 40);
  const CountSum sum = [](std::span<std::int64_t>) {};
  const AutoCase cases[] = {
      {"several processes need a share of the rows", true, 5, 1, Target::all, true, "vertical"},
      {"several processes, dense", false, 5, 1, Target::all, true, "vertical"},
      {"dense data", false, 5, 1, Target::all, false, "eclat"},
      {"dense data at a high support", false, 900, 1, Target::all, false, "eclat"},
      {"sparse data at a low support", true, 4, 1, Target::all, false, "eclat"},
      {"sparse data at 0.5% on one thread", true, 5, 1, Target::all, false, "vertical"},
      {"sparse data at 0.5% on two threads", true, 5, 2, Target::all, false, "eclat"},
      {"closed itemsets", true, 5, 1, Target::closed, false, "eclat"},
      {"maximal itemsets", true, 5, 1, Target::maximal, false, "eclat"},
  };
  for (const AutoCase& c : cases) {
    MineParams params = paramsOf(c.minSupport, c.threads, c.target);
    if (c.withSum) params.sum = &sum;
    const Design& design = autoDesign(c.sparse ? sparse : dense, params);
    EXPECT_EQ(design.name, c.expected) << c.name;
    EXPECT_TRUE(!c.withSum || design.distributable) << c.name;
    EXPECT_TRUE(c.target == Target::all || design.targets) << c.name;
  }
  // No rows: nothing to weigh; the depth-first design.
  EXPECT_EQ(autoDesign(TransactionList{}, paramsOf(1, 1)).name, "eclat");
}

// A tid-list root over many rows has its pairs counted by several threads,
// each a share of the rows: the same result as one thread counting all, and
// as no counting first.
TEST(Eclat, RootPairsCountedInSharesOfTheRowsAgree) {
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> item(0, 299);
  Rows rows(300000);
  for (auto& row : rows) {
    for (int k = 0; k < 4; ++k) row.push_back(item(rng));
    std::sort(row.begin(), row.end());
    row.erase(std::unique(row.begin(), row.end()), row.end());
  }
  const EclatData data(TransactionList::fromRows(rows, 300));
  EclatOptions noPairs;
  noPairs.rootPairs = false;
  EclatTrace trace;
  const FrequentItemsets expected = mineWith(data, paramsOf(40, 1), noPairs, &trace);
  ASSERT_EQ(trace.root, EclatForm::tidLists);
  EXPECT_GT(expected.levels.size(), 1u);
  for (int threads : {1, 2, 3, 4}) {
    EXPECT_EQ(mineWith(data, paramsOf(40, threads), {}), expected) << threads << " threads";
  }
}

}  // namespace
