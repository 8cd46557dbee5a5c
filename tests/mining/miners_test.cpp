// Tests of the serial and the OpenMP miners: the worked four-transaction
// example step by step, a brute-force oracle over many random matrices, and
// the edge cases of the join, the counts and the thread counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "containers/itemset_store.h"
#include "data/dense_matrix.h"
#include "data/transaction_matrix.h"
#include "mining/parallel_miner.h"
#include "mining/serial_miner.h"
#include "tests/support/test_support.h"

using namespace apriori::containers;
using namespace apriori::data;
using namespace apriori::mining;

namespace {

using Items = std::vector<int>;
using Level = std::vector<Items>;
// Index 0 holds level 1.
using Levels = std::vector<Level>;

// A matrix filled from rows; rows beyond `rows` stay empty transactions.
class Matrix {
 public:
  // Every cell starts at 0, so a transaction stays empty until something writes a 1 into it
  // through cells().
  Matrix(int numTransactions, int numItems)
      : matrix_(DenseMatrix::zeros(numTransactions, numItems)) {}
  // The number of transactions is rows.size(), so an empty transaction has to be listed as {}:
  // {{1}, {1, 3}, {}} with 5 items gives a 3 x 5 matrix. Items index the row unchecked and must
  // lie in [0, numItems).
  Matrix(const std::vector<Items>& rows, int numItems)
      : Matrix(static_cast<int>(rows.size()), numItems) {
    for (std::size_t t = 0; t < rows.size(); ++t) {
      for (int item : rows[t]) matrix_.rows()[t][item] = 1;
    }
  }

  // Gives access to the matrix's own rows, so a caller can set cells even through a const Matrix.
  // The edge-case table fills its matrices this way.
  TransactionMatrix cells() const { return matrix_.rows(); }
  const MatrixDims& dims() const { return matrix_.dims(); }

 private:
  DenseMatrix matrix_;
};

// Items go in as given, neither sorted nor stripped of repeats here. The CandidateStore test
// depends on that, since it draws itemsets such as {2, 0, 2}.
Itemset toItemset(const Items& items) {
  Itemset itemset;
  for (int item : items) itemset.add(item);
  return itemset;
}

// Copies one level into plain vectors, which gtest can compare and print, and keeps the store's
// order, so a comparison also checks order. Tests also ask for levels that hold nothing, even
// right after a clear, and expect an empty result.
Level readLevel(const ItemsetStore& store, int level) {
  ItemsetList list;
  store.getLevel(list, level);
  Level out;
  for (int i = 0; i < list.size(); ++i) {
    Items items;
    for (int j = 0; j < list.at(i).size(); ++j) items.push_back(list.at(i).at(j));
    out.push_back(items);
  }
  return out;
}

// Every level of a result store. The store must hold no empty level 0 entry
// and no empty trailing level: the miners only insert what they found.
Levels readLevels(const ItemsetStore& store) {
  Levels levels;
  EXPECT_TRUE(readLevel(store, 0).empty());
  // bucketCount() includes level 0: a store whose largest itemsets have 3 items is read at levels
  // 1 to 3, which land at indices 0 to 2. A store with no buckets skips the loop and yields no
  // levels.
  for (int level = 1; level < store.bucketCount(); ++level)
    levels.push_back(readLevel(store, level));
  if (!levels.empty()) {
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_FALSE(levels.back().empty()) << "empty top level in the result";
  }
  return levels;
}

// Text for failure messages, one line per level, for example "level 2: {0,1} {0,2}".
std::string show(const Levels& levels) {
  std::ostringstream text;
  for (std::size_t k = 0; k < levels.size(); ++k) {
    text << "level " << k + 1 << ":";
    for (const Items& items : levels[k]) {
      text << " {";
      for (std::size_t j = 0; j < items.size(); ++j) text << (j ? "," : "") << items[j];
      text << "}";
    }
    text << "\n";
  }
  return text.str();
}

// The serial miner (threads == 0) or the parallel one with that many threads.
struct Miner {
  const char* name;
  int threads;

  // Runs all levels into `result`. Callers pass a new or cleared store, so that what they read
  // back comes from this run alone.
  void mine(const Matrix& m, int minSupport, ItemsetStore& result) const {
    if (threads == 0) {
      mineSerial(m.cells(), m.dims(), minSupport, result);
    } else {
      mineParallel(m.cells(), m.dims(), minSupport, result, threads);
    }
  }
  // Runs the first level only, so a test can compare the scan for single items apart from the join
  // and the later counts.
  void findItems(const Matrix& m, int minSupport, ItemsetStore& result) const {
    if (threads == 0) {
      findFrequentItems(m.cells(), m.dims(), minSupport, result);
    } else {
      findFrequentItemsParallel(m.cells(), m.dims(), minSupport, result, threads);
    }
  }
  // Counts the candidates of size k and removes those below minSupport from `candidates` itself;
  // what is left at level k is the answer.
  void countLevel(const Matrix& m, int minSupport, ItemsetStore& candidates, int k) const {
    if (threads == 0) {
      countSupport(m.cells(), m.dims(), minSupport, candidates, k);
    } else {
      countSupportParallel(m.cells(), m.dims(), minSupport, candidates, k, threads);
    }
  }
};

// Test names and failure messages show the miner's name, not its bytes.
void PrintTo(const Miner& miner, std::ostream* os) { *os << miner.name; }

// The serial miner must stay at index 0: the oracle and the support-0 test take kMiners[0] as
// their reference. Eight threads are more than the transactions of every edge case, so some
// threads get no rows there.
const Miner kMiners[] = {{"serial", 0}, {"parallel2", 2}, {"parallel3", 3}, {"parallel8", 8}};

// gtest accepts only letters, digits and underscores in the name of a parameterised test, and the
// names must differ, so the entries of kMiners have to keep to that.
std::string minerName(const testing::TestParamInfo<Miner>& info) { return info.param.name; }

// Each call mines into its own new store, so runs that are compared cannot affect each other.
Levels mined(const Miner& miner, const Matrix& m, int minSupport) {
  ItemsetStore result;
  miner.mine(m, minSupport, result);
  return readLevels(result);
}

// ---------------------------------------------------------------------------
// The worked example, loaded from a real file, followed step by step.

const char kWorkedExample[] = "0 1 2\n0 1\n1 3\n0 2 3\n";

class WorkedExample : public testing::TestWithParam<Miner> {};

// Runs the level-wise loop by hand at support 2: find items, join, count, promote, join again. At
// the end the complete miner must give the same result as the steps did.
TEST_P(WorkedExample, StepByStep) {
  const Miner& miner = GetParam();
  test_support::TempDir dir;
  test_support::writeFile(dir / "four.txt", kWorkedExample);
  TransactionMatrix cells = nullptr;
  MatrixDims dims;
  ASSERT_TRUE(loadTransactions(cells, dims, (dir / "four.txt").string(), "4", "4"));
  // Not read again: it is held so that the rows behind `cells` have an owner until the test ends.
  const DenseMatrix loaded = DenseMatrix::adopt(cells, dims);

  ItemsetStore result;
  ItemsetStore candidates;
  if (miner.threads == 0) {
    findFrequentItems(cells, dims, 2, result);
  } else {
    findFrequentItemsParallel(cells, dims, 2, result, miner.threads);
  }
  // Items 0 and 1 occur in three transactions, items 2 and 3 in two, so all four reach the support
  // of 2.
  EXPECT_EQ(readLevels(result), (Levels{{{0}, {1}, {2}, {3}}}));

  generateCandidates(result, candidates, 2);
  EXPECT_EQ(readLevel(candidates, 2), (Level{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}));
  auto count = [&](int k) {
    if (miner.threads == 0) {
      countSupport(cells, dims, 2, candidates, k);
    } else {
      countSupportParallel(cells, dims, 2, candidates, k, miner.threads);
    }
  };
  count(2);
  // {0,1} is in the first two transactions and {0,2} in the first and the last. The other four
  // pairs occur once each and are removed.
  EXPECT_EQ(readLevel(candidates, 2), (Level{{0, 1}, {0, 2}}));

  ItemsetList survivors;
  candidates.getLevel(survivors, 2);
  // The next join reads its input from `result`, not from `candidates`, so the surviving pairs
  // must be moved there before generateCandidates is called for k = 3.
  promoteLevel(survivors, result);
  EXPECT_EQ(readLevels(result), (Levels{{{0}, {1}, {2}, {3}}, {{0, 1}, {0, 2}}}));

  // {1,2} is not frequent, but the join has no pruning: {0,1,2} is counted (1) and dropped.
  generateCandidates(result, candidates, 3);
  EXPECT_EQ(readLevel(candidates, 3), (Level{{0, 1, 2}}));
  count(3);
  EXPECT_TRUE(readLevel(candidates, 3).empty());
  EXPECT_EQ(readLevel(candidates, 2), (Level{{0, 1}, {0, 2}})) << "lower levels stay as they were";

  ItemsetStore whole;
  if (miner.threads == 0) {
    mineSerial(cells, dims, 2, whole);
  } else {
    mineParallel(cells, dims, 2, whole, miner.threads);
  }
  EXPECT_EQ(readLevels(whole), (Levels{{{0}, {1}, {2}, {3}}, {{0, 1}, {0, 2}}}));
  // Checked last, so this covers both what the loader stored and that none of the mining calls
  // changed it.
  EXPECT_EQ(dims.numTransactions, 4);
  EXPECT_EQ(dims.numItems, 4);
}

INSTANTIATE_TEST_SUITE_P(Miners, WorkedExample, testing::ValuesIn(kMiners), minerName);

// ---------------------------------------------------------------------------
// Oracle: every itemset whose support reaches minSupport, by enumerating subsets.

Levels bruteForce(const std::vector<Items>& rows, int numItems, int minSupport) {
  // One slot per possible size; the empty ones at the end are dropped before returning, to match
  // what readLevels gives.
  Levels levels(static_cast<std::size_t>(numItems));
  // Each mask is one itemset, bit i standing for item i. Starting at 1 leaves out the empty set,
  // and 12 items give 4,095 masks. numItems must stay below the width of unsigned, and the cost
  // doubles with each item. With 0 items the loop does not run.
  for (unsigned mask = 1; mask < (1u << numItems); ++mask) {
    int support = 0;
    for (const Items& row : rows) {
      unsigned present = 0;
      for (int item : row) present |= 1u << item;
      if ((present & mask) == mask) ++support;
    }
    // Both sides are signed, so a support of 0 or less keeps every itemset, including those found
    // in no row.
    if (support < minSupport) continue;
    Items items;
    for (int item = 0; item < numItems; ++item) {
      if (mask & (1u << item)) items.push_back(item);
    }
    levels[items.size() - 1].push_back(items);
  }
  // Masks do not count up in the miners' order: {1,2} is mask 6 and {0,3} is mask 9, yet {0,3}
  // comes first lexicographically. Without the sort the order-sensitive comparison would fail.
  for (Level& level : levels) std::sort(level.begin(), level.end());
  while (!levels.empty() && levels.back().empty()) levels.pop_back();
  return levels;
}

void expectAscending(const Levels& levels) {
  for (std::size_t k = 0; k < levels.size(); ++k) {
    for (std::size_t i = 0; i < levels[k].size(); ++i) {
      const Items& items = levels[k][i];
      EXPECT_EQ(items.size(), k + 1);
      // is_sorted alone accepts equal neighbours such as {1,1}; adjacent_find rules those out.
      EXPECT_TRUE(std::is_sorted(items.begin(), items.end()) &&
                  std::adjacent_find(items.begin(), items.end()) == items.end())
          << "items not strictly ascending in level " << k + 1;
      if (i > 0) {
        // Strictly less, so an itemset reported twice in a level fails as well as one out of
        // place.
        EXPECT_LT(levels[k][i - 1], items) << "level " << k + 1 << " out of order";
      }
    }
  }
}

class Oracle : public testing::TestWithParam<int> {};

TEST_P(Oracle, BothMinersFindExactlyTheFrequentItemsetsInTheSameOrder) {
  const int seed = GetParam();
  std::mt19937 rng(static_cast<unsigned>(seed) * 7919u + 17u);
  const double densities[] = {0.05, 0.2, 0.4, 0.6, 0.85};
  const double density = densities[seed % 5];
  // Density repeats every 5 seeds and the number of items every 12. As 5 and 12 share no factor,
  // seeds 0 to 59 meet each of the 60 combinations exactly once; another range of seeds would lose
  // that.
  const int numItems = 1 + seed % 12;
  // Zero transactions is a possible draw, and then every count is 0.
  const int numTransactions = std::uniform_int_distribution<int>(0, 40)(rng);
  std::bernoulli_distribution present(density);

  std::vector<Items> rows(static_cast<std::size_t>(numTransactions));
  std::vector<int> itemCount(static_cast<std::size_t>(numItems), 0);
  for (Items& row : rows) {
    for (int item = 0; item < numItems; ++item) {
      if (present(rng)) {
        row.push_back(item);
        ++itemCount[static_cast<std::size_t>(item)];
      }
    }
  }
  const Matrix m(rows, numItems);
  // There is at least one item, so itemCount is not empty and the iterator can be dereferenced.
  const int maxCount = *std::max_element(itemCount.begin(), itemCount.end());
  // No itemset can occur more often than its most frequent item, so maxCount is the highest
  // support with any result and maxCount + 1 must give none. With maxCount 7 the last three values
  // are 4, 7 and 8.
  const int supports[] = {-1, 0, 1, 2, (maxCount + 1) / 2, maxCount, maxCount + 1};
  const int threadCounts[] = {2, 3, 8};

  for (std::size_t s = 0; s < std::size(supports); ++s) {
    const int minSupport = supports[s];
    // Rotates the thread count with the support: over the seven supports each of 2, 3 and 8
    // threads is used at least twice per seed, and the next seed shifts the pairing.
    const Miner parallel{"parallel", threadCounts[(static_cast<std::size_t>(seed) + s) % 3]};
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(numTransactions) +
                 " transactions, " + std::to_string(numItems) + " items, minSupport " +
                 std::to_string(minSupport) + ", " + std::to_string(parallel.threads) + " threads");
    const Levels expected = bruteForce(rows, numItems, minSupport);
    const Levels serial = mined(kMiners[0], m, minSupport);
    const Levels parallelLevels = mined(parallel, m, minSupport);
    // The comparison includes order. The serial result is held against the oracle and the parallel
    // one against the serial, so a failure shows which of the two departs.
    EXPECT_EQ(serial, expected) << "serial:\n" << show(serial) << "expected:\n" << show(expected);
    EXPECT_EQ(parallelLevels, serial) << "parallel:\n"
                                      << show(parallelLevels) << "serial:\n"
                                      << show(serial);
    expectAscending(serial);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, Oracle, testing::Range(0, 60));

// ---------------------------------------------------------------------------
// Edge cases, run through every miner.

struct EdgeCase {
  const char* name;
  int numTransactions;  // rows beyond those listed are empty transactions
  int numItems;
  std::vector<Items> rows;
  int minSupport;
  // Index 0 is level 1, as in Levels. An empty value also asks that the store be left without any
  // bucket.
  Levels expected;
};

// Expected levels follow from counting by hand. In "exactly minSupport is kept", items 0, 1 and 2
// occur 3 times and item 3 twice; {0,1} occurs 3 times but {0,2} and {1,2} only twice, so a
// support of 3 leaves three items and one pair.
const EdgeCase kEdgeCases[] = {
    {"one frequent item: the join at k = 2 has no pair", 3, 3, {{0, 1}, {0}, {2}}, 2, {{{0}}}},
    {"exactly minSupport is kept, one fewer is dropped",
     4,
     4,
     {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1}, {2}},
     3,
     {{{0}, {1}, {2}}, {{0, 1}}}},
    {"support reached only at the last transaction",
     4,
     2,
     {{0, 1}, {0}, {1}, {0, 1}},
     2,
     {{{0}, {1}}, {{0, 1}}}},
    {"a single transaction (fewer than the threads)", 1, 4, {{1, 3}}, 1, {{{1}, {3}}, {{1, 3}}}},
    {"a single transaction below minSupport", 1, 4, {{1, 3}}, 2, {}},
    {"no transactions", 0, 3, {}, 1, {}},
    {"no transactions at support 0: every itemset qualifies",
     0,
     3,
     {},
     0,
     {{{0}, {1}, {2}}, {{0, 1}, {0, 2}, {1, 2}}, {{0, 1, 2}}}},
    {"no items", 3, 0, {}, 0, {}},
    {"empty transactions still count for nothing", 6, 2, {{0, 1}}, 2, {}},
    {"minSupport above every count", 4, 4, {{0, 1, 2}, {0, 1}, {1, 3}, {0, 2, 3}}, 4, {}},
    {"minSupport 1 keeps every item that occurs, not the absent one",
     2,
     4,
     {{0, 2}, {2, 3}},
     1,
     {{{0}, {2}, {3}}, {{0, 2}, {2, 3}}}},
    {"support 0 keeps columns that never occur",
     2,
     3,
     {{0}, {0, 1}},
     0,
     {{{0}, {1}, {2}}, {{0, 1}, {0, 2}, {1, 2}}, {{0, 1, 2}}}},
    {"a negative support keeps everything", 1, 2, {{0}}, -5, {{{0}, {1}}, {{0, 1}}}},
    {"more threads than transactions: full counts across idle threads",
     2,
     3,
     {{0, 1, 2}, {0, 1, 2}},
     2,
     {{{0}, {1}, {2}}, {{0, 1}, {0, 2}, {1, 2}}, {{0, 1, 2}}}},
};

class EdgeCases : public testing::TestWithParam<Miner> {};

TEST_P(EdgeCases, Table) {
  for (const EdgeCase& c : kEdgeCases) {
    SCOPED_TRACE(c.name);
    // Sized from numTransactions, not from the rows listed, which is how a case gets trailing
    // empty transactions: 6 transactions with one row listed leave five empty.
    const Matrix m(c.numTransactions, c.numItems);
    for (std::size_t t = 0; t < c.rows.size(); ++t) {
      for (int item : c.rows[t]) m.cells()[t][item] = 1;
    }
    ItemsetStore result;
    GetParam().mine(m, c.minSupport, result);
    const Levels levels = readLevels(result);
    EXPECT_EQ(levels, c.expected) << show(levels);
    if (c.expected.empty()) {
      // Stricter than comparing levels: a store holding just an empty level 0 would also read back
      // as no levels.
      EXPECT_EQ(result.bucketCount(), 0) << "nothing may be inserted";
    }
  }
}

// A second run with the same input, and a run into a store that already
// held a run and was cleared, leave the same store in the same order.
TEST_P(EdgeCases, RepeatedRunsAgree) {
  std::mt19937 rng(99);
  std::bernoulli_distribution present(0.5);
  Matrix m(30, 9);
  for (int t = 0; t < 30; ++t) {
    for (int i = 0; i < 9; ++i) m.cells()[t][i] = present(rng) ? 1 : 0;
  }
  ItemsetStore result;
  GetParam().mine(m, 6, result);
  const Levels first = readLevels(result);
  // Requires at least one frequent pair; with single items alone the repeat would not exercise the
  // join or the later counts.
  ASSERT_GE(first.size(), 2u);
  // The miners add to the store they are given, so without the clear the second run would be mixed
  // with the first.
  result.clear();
  GetParam().mine(m, 6, result);
  EXPECT_EQ(readLevels(result), first);
}

INSTANTIATE_TEST_SUITE_P(Miners, EdgeCases, testing::ValuesIn(kMiners), minerName);

// At a support of 0 the first level must not depend on the miner: the
// parallel full count keeps a column of count 0, so the serial scan must too.
TEST(MinSupportZero, BothFirstLevelsKeepColumnsThatNeverOccur) {
  // Items 1 and 3 occur two times and once; items 0, 2 and 4 never occur. Support 0 must therefore
  // keep all five columns, and support 1 only {1} and {3}.
  const Matrix m({{1}, {1, 3}, {}}, 5);
  for (const Miner& miner : kMiners) {
    SCOPED_TRACE(miner.name);
    ItemsetStore result;
    miner.findItems(m, 0, result);
    EXPECT_EQ(readLevels(result), (Levels{{{0}, {1}, {2}, {3}, {4}}}));
    ItemsetStore atOne;
    miner.findItems(m, 1, atOne);
    EXPECT_EQ(readLevels(atOne), (Levels{{{1}, {3}}}));
  }
  const Levels serial = mined(kMiners[0], m, 0);
  // At support 0 every non-empty subset of the 5 items qualifies, so the levels run up to the
  // single itemset of size 5.
  EXPECT_EQ(serial.size(), 5u);
  EXPECT_EQ(serial, bruteForce({{1}, {1, 3}, {}}, 5, 0));
  for (const Miner& miner : kMiners) EXPECT_EQ(mined(miner, m, 0), serial) << miner.name;
}

// Candidates that count 0 stay at support 0 and go at support 1, in both counts.
TEST(CountSupport, KeepsOrDropsByASignedComparison) {
  const Matrix m({{0, 1}, {2}}, 3);
  for (const Miner& miner : kMiners) {
    // -1 is the telling value: compared as unsigned it would become huge and drop every candidate
    // instead of keeping them all.
    for (int minSupport : {-1, 0, 1, 2}) {
      SCOPED_TRACE(std::string(miner.name) + " minSupport " + std::to_string(minSupport));
      ItemsetStore candidates;
      // Only pairs are inserted, so the count at level 2 has to work without a level 1 in the
      // store.
      for (const Items& items : Level{{0, 1}, {0, 2}, {1, 2}}) candidates.insert(toItemset(items));
      miner.countLevel(m, minSupport, candidates, 2);
      // {0,1} occurs once, the other two pairs never: up to 0 all three stay, at 1 only {0,1}, at
      // 2 none.
      const Level expected = minSupport <= 0   ? Level{{0, 1}, {0, 2}, {1, 2}}
                             : minSupport == 1 ? Level{{0, 1}}
                                               : Level{};
      EXPECT_EQ(readLevel(candidates, 2), expected);
    }
  }
}

// ---------------------------------------------------------------------------
// The join and its prefix test.

struct JoinCase {
  const char* name;
  // Size of the candidates to make; the itemsets in `previous` have k - 1 items, and two of them
  // join when their first k - 2 items agree.
  int k;
  Level previous;
  Level expected;
};

// In "level 3 into 4", {0,1,2} and {0,1,3} share {0,1} and give {0,1,2,3}, although {1,2,3} is not
// in the level: the join does not check the other subsets. {0,2,3} has no partner with its prefix.
const JoinCase kJoinCases[] = {
    {"first items differ: no candidate although the union has three items",
     3,
     {{0, 1}, {1, 2}},
     {}},
    {"one shared prefix: every pair, in order",
     3,
     {{0, 1}, {0, 2}, {0, 3}},
     {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}}},
    {"level 1: every pair", 2, {{0}, {2}, {5}}, {{0, 2}, {0, 5}, {2, 5}}},
    {"equal itemsets do not join", 3, {{0, 1}, {0, 1}}, {}},
    {"groups by prefix", 3, {{0, 1}, {0, 2}, {1, 2}, {1, 4}, {2, 3}}, {{0, 1, 2}, {1, 2, 4}}},
    {"level 3 into 4", 4, {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}}, {{0, 1, 2, 3}}},
    {"an empty level gives nothing", 3, {}, {}},
};

TEST(GenerateCandidates, JoinTable) {
  for (const JoinCase& c : kJoinCases) {
    SCOPED_TRACE(c.name);
    ItemsetStore source;
    for (const Items& items : c.previous) source.insert(toItemset(items));
    ItemsetStore target;
    generateCandidates(source, target, c.k);
    EXPECT_EQ(readLevel(target, c.k), c.expected);
    EXPECT_EQ(readLevel(source, c.k - 1), c.previous) << "the source is only read";
    // Candidates may appear at level k only. When nothing joins, the target may have no buckets
    // and the loop has nothing to check.
    for (int level = 0; level < target.bucketCount(); ++level) {
      if (level != c.k) {
        EXPECT_TRUE(readLevel(target, level).empty());
      }
    }
  }
}

TEST(PrefixEqual, Table) {
  struct Case {
    Items a, b;
    // Number of leading items to compare. Zero or less compares nothing and is true even for
    // itemsets of different sizes; the table never asks for more items than either itemset has.
    int n;
    bool expected;
  };
  const Case cases[] = {
      {{0, 1}, {2, 3}, 0, true},  {{0, 1}, {2, 3}, -1, true},      {{}, {}, 0, true},
      {{}, {5}, -3, true},        {{0, 1}, {0, 2}, 1, true},       {{0, 1}, {0, 2}, 2, false},
      {{0, 1}, {1, 1}, 1, false}, {{1, 2, 3}, {1, 2, 4}, 2, true}, {{1, 2, 3}, {1, 5, 3}, 2, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prefixEqual(toItemset(c.a), toItemset(c.b), c.n), c.expected)
        << "n = " << c.n << ", sizes " << c.a.size() << " and " << c.b.size();
  }
}

TEST(PromoteLevel, InsertsCopiesInListOrder) {
  ItemsetList list;
  // Deliberately out of lexicographic order, so a store or a promotion that sorted would be
  // noticed.
  for (const Items& items : Level{{3, 4}, {0, 9}, {1, 2}}) list.add(toItemset(items));
  ItemsetStore store;
  promoteLevel(list, store);
  list.at(0).at(0) = 7;  // the store holds copies
  EXPECT_EQ(readLevel(store, 2), (Level{{3, 4}, {0, 9}, {1, 2}}));
}

}  // namespace

namespace {

// The candidate store takes removals in every order the miners and other
// callers may use: against a plain model, with many equal itemsets so that
// "the first equal one goes" matters, and with clears in between.
TEST(CandidateStore, RemovalsInAnyOrderKeepTheModelsOrder) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Four items and sizes 1 to 3 allow only 4 + 16 + 64 = 84 different sequences, so equal
    // itemsets pile up quickly.
    std::uniform_int_distribution<int> item(0, 3);
    std::uniform_int_distribution<int> size(1, 3);
    // Out of 100 draws, 45 insert, 50 remove, 4 compare all levels and 1 clears.
    std::uniform_int_distribution<int> op(0, 99);
    ItemsetStore store;
    // Indexed by itemset size, so slot 0 stays unused.
    std::vector<Level> model(4);
    auto randomItems = [&] {
      Items items(static_cast<std::size_t>(size(rng)));
      for (int& i : items) i = item(rng);
      return items;
    };
    for (int step = 0; step < 20000; ++step) {
      const int what = op(rng);
      if (what < 45) {
        const Items items = randomItems();
        ASSERT_TRUE(store.insert(toItemset(items)));
        model[items.size()].push_back(items);
      } else if (what < 95) {
        // Mostly an itemset that is there, taken from anywhere in its level.
        Items items = randomItems();
        Level& level = model[items.size()];
        // Draws 45 to 84 take an itemset known to be present; 85 to 94 keep the random one, which
        // may be absent, so a failing removal is tested too. An empty level also falls back to the
        // random itemset.
        if (what < 85 && !level.empty()) {
          // The replacement comes from the same level and so has the same size, which keeps
          // `level` the right list for the erase below.
          items = level[std::uniform_int_distribution<std::size_t>(0, level.size() - 1)(rng)];
        }
        const auto first = std::find(level.begin(), level.end(), items);
        // Stored before the erase, which invalidates `first`; the store's return value is compared
        // with it afterwards.
        const bool there = first != level.end();
        if (there) level.erase(first);
        // Only the return value is checked here. Whether the right one of several equal itemsets
        // went shows in the order at the next comparison of levels.
        ASSERT_EQ(store.remove(toItemset(items)), there);
      } else if (what < 99) {
        for (int k = 1; k <= 3; ++k) ASSERT_EQ(readLevel(store, k), model[k]) << "level " << k;
      } else {
        store.clear();
        for (Level& level : model) level.clear();
        ASSERT_EQ(store.bucketCount(), 0);
      }
    }
    // Catches differences left by steps after the last random comparison.
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(readLevel(store, k), model[k]) << "level " << k;
  }
}

}  // namespace
