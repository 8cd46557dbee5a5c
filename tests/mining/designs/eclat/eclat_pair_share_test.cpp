// The hooks eclat gives processes that split one search: the root's pair
// counts of a range of rows (EclatData::rootPairCounts), added up over
// ranges that cover every row once, are the counts the search takes itself,
// and given back (EclatOptions::pairCounts) they give the same itemsets;
// the search reads them (wrong counts give other itemsets); a root of
// bitsets counts no pairs; and EclatData built from a layout is the one
// built from the rows.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "mining/designs/eclat/eclat.h"
#include "mining/designs/eclat/layout.h"
#include "tests/mining/designs/eclat/eclat_test_support.h"

using namespace apriori::data;
using namespace apriori::mining;

namespace {

using eclat_test::mineWith;
using eclat_test::paramsOf;

// Many short rows over many items: a root of tid lists whose pairs are counted.
TransactionList sparseRows() {
  std::mt19937 rng(11);
  return TransactionList::fromRows(eclat_test::randomRows(rng, 20000, 300, 12, 0.02, 0.006), 300);
}

std::vector<std::uint32_t> summed(const EclatData& data, const MineParams& params,
                                  const std::vector<std::size_t>& cuts) {
  std::vector<std::uint32_t> total;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    const std::vector<std::uint32_t> part = data.rootPairCounts(params, cuts[k], cuts[k + 1]);
    if (total.empty()) total.assign(part.size(), 0);
    EXPECT_EQ(part.size(), total.size());
    for (std::size_t i = 0; i < part.size(); ++i) total[i] += part[i];
  }
  return total;
}

TEST(EclatPairShare, RangesAddUpToTheWholeAndMineTheSame) {
  const TransactionList rows = sparseRows();
  const EclatData data(rows);
  const auto n = static_cast<std::size_t>(rows.numTransactions());
  for (const int threads : {1, 3}) {
    const MineParams params = paramsOf(3, threads);
    EclatTrace trace;
    const FrequentItemsets whole = mineWith(data, params, {}, &trace);
    ASSERT_EQ(trace.root, EclatForm::tidLists);
    const std::vector<std::uint32_t> all = data.rootPairCounts(params, 0, n);
    ASSERT_FALSE(all.empty());
    // Uneven ranges, an empty one among them.
    for (const auto& cuts : std::vector<std::vector<std::size_t>>{
             {0, n}, {0, 1, n}, {0, n / 3, n / 3, n - 7, n}, {0, 17, 2000, 14500, n}}) {
      const std::vector<std::uint32_t> total = summed(data, params, cuts);
      EXPECT_EQ(total, all);
      EclatOptions options;
      options.pairCounts = &total;
      EXPECT_EQ(mineWith(data, params, options), whole);
    }
    // Counts that are wrong change what is found: the search reads them.
    std::vector<std::uint32_t> wrong(all.size(), 0);
    EclatOptions options;
    options.pairCounts = &wrong;
    EXPECT_NE(mineWith(data, params, options), whole);
  }
}

TEST(EclatPairShare, NoPairsWhereTheSearchCountsNone) {
  const TransactionList rows = sparseRows();
  const EclatData data(rows);
  const auto n = static_cast<std::size_t>(rows.numTransactions());
  // Above every support, and a size range that is empty.
  EXPECT_TRUE(data.rootPairCounts(paramsOf(n + 1, 1), 0, n).empty());
  EXPECT_TRUE(data.rootPairCounts(paramsOf(3, 1, Target::all, 3, 2), 0, n).empty());
  // A root of bitsets: dense rows, few of them.
  std::mt19937 rng(5);
  const TransactionList dense =
      TransactionList::fromRows(eclat_test::randomRows(rng, 200, 20, 20, 0.9, 0.5), 20);
  const EclatData denseData(dense);
  EclatTrace trace;
  mineWith(denseData, paramsOf(40, 1), {}, &trace);
  ASSERT_EQ(trace.root, EclatForm::bitsets);
  EXPECT_TRUE(denseData.rootPairCounts(paramsOf(40, 1), 0, 200).empty());
  // Pairs switched off in the options.
  EclatOptions off;
  off.rootPairs = false;
  EXPECT_TRUE(data.rootPairCounts(paramsOf(3, 1), 0, n, off).empty());
}

TEST(EclatPairShare, DataFromALayoutIsDataFromTheRows) {
  const TransactionList rows = sparseRows();
  const EclatData fromRows(rows);
  const EclatData fromLayout(buildEclatLayout(rows, 1));
  EXPECT_EQ(fromLayout.numTransactions(), fromRows.numTransactions());
  EXPECT_EQ(fromLayout.itemOfRank(), fromRows.itemOfRank());
  EXPECT_EQ(mineWith(fromLayout, paramsOf(15, 2), {}), mineWith(fromRows, paramsOf(15, 2), {}));
}

}  // namespace
