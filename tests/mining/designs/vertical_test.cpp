// Tests of the vertical design: the AND+popcount variants and the set
// intersections against plain references; whole minings against a
// brute-force oracle and the benchmark's serial miner on seeded random,
// sparse, Zipf-like and basket data with every form of the sets and both
// level-2 methods forced, on 1 to 3 threads; the edge cases; the choices the
// design makes on its own; and two processes summing their counts.
#include "mining/designs/vertical.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <barrier>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "containers/itemset_store.h"
#include "data/dense_matrix.h"
#include "mining/collect.h"
#include "mining/designs/popcount.h"
#include "mining/designs/vertical_pairs.h"
#include "mining/serial_miner.h"
#include "tests/support/number_list.h"
#include "tools/generator/transaction_generator.h"

using namespace apriori::containers;
using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::tools;

namespace {

using Rows = std::vector<std::vector<int>>;

// ---------------------------------------------------------------- references

// Every frequent itemset by depth-first extension, each support counted over
// the rows; levels then sorted. Shares nothing with the level-wise join.
FrequentItemsets bruteForce(const TransactionList& data, std::int64_t minSupport) {
  // Any value below 1 becomes 1. With a minimum of 0 even sets found in no row would pass the test
  // below, so the search would visit every subset of the items instead of stopping at the first
  // infrequent one.
  minSupport = std::max<std::int64_t>(1, minSupport);
  std::vector<std::vector<std::pair<std::vector<int>, std::int64_t>>> found;
  // Counts the rows that contain the set. std::includes needs both ranges in ascending order:
  // `extend` appends only larger items, which keeps `set` ascending, and the rows must be sorted
  // as well. The full scan of the data for each set is slow, so the test data stays small.
  auto support = [&](const std::vector<int>& set) {
    std::int64_t n = 0;
    for (int t = 0; t < data.numTransactions(); ++t) {
      const auto row = data.transaction(t);
      n += std::includes(row.begin(), row.end(), set.begin(), set.end()) ? 1 : 0;
    }
    return n;
  };
  // Tries each item from `from` on as the next member and goes deeper only while the set is
  // frequent. That loses nothing, since a superset never occurs in more rows than the set it
  // extends. As later members are larger, each set is reached once: {0 2} comes from 0 and then 2,
  // never from 2.
  std::function<void(std::vector<int>&, int)> extend = [&](std::vector<int>& set, int from) {
    for (int item = from; item < data.numItems; ++item) {
      set.push_back(item);
      const std::int64_t s = support(set);
      if (s >= minSupport) {
        // Grows by one level at a time: a set of k items is reached only through a frequent prefix
        // of k - 1 items, which has filled its own level already. So no level in `found` is empty,
        // and the call of level.front() further down relies on that.
        if (found.size() < set.size()) found.resize(set.size());
        found[set.size() - 1].push_back({set, s});
        extend(set, item + 1);
      }
      set.pop_back();
    }
  };
  std::vector<int> set;
  extend(set, 0);
  FrequentItemsets result;
  for (auto& level : found) {
    std::sort(level.begin(), level.end());
    FrequentLevel out{static_cast<int>(level.front().first.size()), {}, {}};
    for (const auto& [items, s] : level) out.add(items, s);
    result.levels.push_back(out);
  }
  return result;
}

// The benchmark's serial miner on the byte matrix: its itemsets, level by level.
std::vector<std::vector<int>> serialItemsets(const TransactionList& data, std::int64_t minSupport) {
  // Gives each level as one flat run of item numbers, the shape of FrequentLevel::items, so the
  // two can be compared directly. The cast of the support to int limits this reference to supports
  // that fit an int. Levels are read from bucket 1 up, and empty ones at the end are dropped
  // because bruteForce's result has none.
  DenseMatrix matrix = DenseMatrix::fromList(data);
  ItemsetStore store;
  mineSerial(matrix.rows(), matrix.dims(), static_cast<int>(minSupport), store);
  std::vector<std::vector<int>> levels;
  for (int level = 1; level < store.bucketCount(); ++level) {
    ItemsetList list;
    store.getLevel(list, level);
    std::vector<int> flat;
    for (int i = 0; i < list.size(); ++i) {
      for (int j = 0; j < list.at(i).size(); ++j) flat.push_back(list.at(i).at(j));
    }
    levels.push_back(flat);
  }
  while (!levels.empty() && levels.back().empty()) levels.pop_back();
  return levels;
}

// Leaves the supports out, since serialItemsets returns none to compare with. Supports are checked
// only between the oracle and the vertical design.
std::vector<std::vector<int>> itemsetsOf(const FrequentItemsets& result) {
  std::vector<std::vector<int>> levels;
  for (const FrequentLevel& level : result.levels) levels.push_back(level.items);
  return levels;
}

// One line a level, each itemset followed by its support. It is used for the text of a failed
// comparison, where both results are printed in full.
std::string describe(const FrequentItemsets& result) {
  std::ostringstream out;
  for (const FrequentLevel& level : result.levels) {
    for (std::size_t i = 0; i < level.count(); ++i)
      out << showItemset(level.itemset(i)) << ':' << level.supports[i] << ' ';
    out << '\n';
  }
  return out.str();
}

// The vertical design's result on `layout`, through a collecting receiver.
FrequentItemsets mineWith(const VerticalLayout& layout, std::int64_t minSupport, int threads,
                          const CountSum* sum = nullptr, const VerticalOptions& options = {},
                          VerticalTrace* trace = nullptr) {
  // Each mining in these tests that goes through here also checks that the receiver was left with
  // everything closed. The check is an EXPECT, so the result is still returned and compared when
  // it fails.
  MineParams params;
  params.minSupport = minSupport;
  params.threads = threads;
  params.sum = sum;
  CollectingReceiver receiver;
  mineVertical(layout, params, receiver, options, trace);
  EXPECT_TRUE(receiver.allClosed());
  return receiver.result();
}

// A text that cannot be read is reported as a failure and gives an empty list; an ASSERT could not
// be used in a function that returns a value. Callers that would pass trivially on no data need
// their own check, as the oracle test has.
TransactionList parse(const std::string& text) {
  std::istringstream in(text);
  test_support::NumberListLoad load = test_support::readNumberList(in, "generated");
  EXPECT_TRUE(load.list.has_value()) << load.error;
  return load.list ? *load.list : TransactionList{};
}

// Items are drawn in ascending order, so each row is sorted and free of duplicates, as the subset
// test in bruteForce needs. A row may come out empty at low densities. The fixed seed repeats the
// same rows on each run with the same standard library.
Rows randomRows(int n, int items, double density, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::bernoulli_distribution in(density);
  Rows rows(static_cast<std::size_t>(n));
  for (auto& row : rows) {
    for (int i = 0; i < items; ++i) {
      if (in(rng)) row.push_back(i);
    }
  }
  return rows;
}

// ------------------------------------------------------------ popcount kernels

TEST(VerticalPopcount, EveryVariantTheCpuHasCountsLikeThePortableOne) {
  // The second operand is the OR of two random words, so about three quarters of its bits are set
  // and the AND keeps about 24 of 64. The furthest read is start 3 plus length 257, word 260,
  // which the 300 words cover.
  std::mt19937_64 rng(7);
  std::vector<std::uint64_t> a(300), b(300);
  for (auto& w : a) w = rng();
  for (auto& w : b) w = rng() | rng();
  // Lengths around every unrolling step, and starts off the vector alignment.
  const std::size_t lengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 100, 257};
  int tested = 0;
  for (PopcountKernel kernel : kAllPopcountKernels) {
    if (!popcountKernelSupported(kernel)) {
      std::cout << "skipped (CPU lacks it): " << popcountKernelName(kernel) << '\n';
      continue;
    }
    // Variants the CPU lacks are skipped, so the count is checked at the end: a run that skipped
    // them all would otherwise pass without testing anything.
    ++tested;
    for (std::size_t start : {0, 1, 3}) {
      for (std::size_t n : lengths) {
        std::uint64_t expected = 0;
        for (std::size_t i = 0; i < n; ++i)
          expected += static_cast<std::uint64_t>(std::popcount(a[start + i] & b[start + i]));
        EXPECT_EQ(andPopcountWith(kernel, a.data() + start, b.data() + start, n), expected)
            << popcountKernelName(kernel) << " n=" << n << " start=" << start;
      }
    }
    // The highest count a word can give, 64 on each of 70 words, makes 4480. Random words stay
    // well below that, so this is where a counter too narrow for full words would show.
    const std::vector<std::uint64_t> ones(70, ~std::uint64_t{0});
    EXPECT_EQ(andPopcountWith(kernel, ones.data(), ones.data(), ones.size()), 70u * 64)
        << popcountKernelName(kernel);
  }
  EXPECT_GE(tested, 1);
  EXPECT_TRUE(popcountKernelSupported(PopcountKernel::portable));
  EXPECT_TRUE(popcountKernelSupported(bestPopcountKernel()));
  // andPopcount takes no kernel argument, so its own choice of variant is compared here with the
  // portable one.
  EXPECT_EQ(andPopcount(a.data(), b.data(), 300),
            andPopcountWith(PopcountKernel::portable, a.data(), b.data(), 300));
}

// ---------------------------------------------------------------- intersections

// A set of `n` transactions in the given form, built through a SetStore.
struct OneSet {
  // The store is planned for exactly one set, with its size known beforehand, and filled
  // afterwards through bitsetOut or tidsOut. This order matters: the plan fixes the form and the
  // room, and the tid copy writes exactly `count` numbers.
  SetStore store;
  OneSet(const std::vector<std::uint32_t>& tids, int n, bool bitset) {
    const std::uint32_t count = static_cast<std::uint32_t>(tids.size());
    store.plan(std::span<const std::uint32_t>(&count, 1), {}, n,
               bitset ? SetForm::bitsets : SetForm::tidLists, true);
    if (bitset) {
      // Transaction t is bit t % 64 of word t / 64, so transaction 130 sets bit 2 of word 2. Bits
      // are only added with |=, which relies on the words being zero before the first one is set.
      for (std::uint32_t t : tids) store.bitsetOut(0)[t / 64] |= std::uint64_t{1} << (t % 64);
    } else {
      std::copy(tids.begin(), tids.end(), store.tidsOut(0));
    }
  }
  TidView get() const { return store.get(0); }
};

// Transaction numbers come out ascending, as tid lists and std::set_intersection need. A
// probability of 0 gives an empty set and 1 gives all n transactions, the two extremes the density
// table uses.
std::vector<std::uint32_t> sample(int n, double p, std::mt19937_64& rng) {
  std::bernoulli_distribution in(p);
  std::vector<std::uint32_t> tids;
  for (int t = 0; t < n; ++t) {
    if (in(rng)) tids.push_back(static_cast<std::uint32_t>(t));
  }
  return tids;
}

// Three routes are checked against std::set_intersection for all four pairs of forms:
// intersectCount, a fresh IntersectionCounter, and intersectInto with either output form. 1000
// transactions take (1000 + 63) / 64 = 16 words, the last of them only partly used, so the
// handling of a tail word is covered too.
TEST(VerticalSets, EveryPairOfFormsIntersectsLikeTheSortedLists) {
  std::mt19937_64 rng(11);
  const int n = 1000;
  // Equal densities (a merge), very unequal ones (the galloping search), empty sets.
  const std::pair<double, double> densities[] = {
      {0.3, 0.4}, {0.5, 0.01}, {0.002, 0.9}, {0.0, 0.5}, {1.0, 1.0}};
  for (const auto& [pa, pb] : densities) {
    const auto ta = sample(n, pa, rng), tb = sample(n, pb, rng);
    std::vector<std::uint32_t> expected;
    std::set_intersection(ta.begin(), ta.end(), tb.begin(), tb.end(), std::back_inserter(expected));
    for (bool bitsA : {false, true}) {
      for (bool bitsB : {false, true}) {
        const OneSet a(ta, n, bitsA), b(tb, n, bitsB);
        const std::string label = "densities " + std::to_string(pa) + "/" + std::to_string(pb) +
                                  " forms " + std::to_string(bitsA) + std::to_string(bitsB);
        EXPECT_EQ(intersectCount(a.get(), b.get(), (n + 63) / 64), expected.size()) << label;
        IntersectionCounter counter((n + 63) / 64);
        EXPECT_EQ(counter.count(a.get(), b.get()), expected.size()) << label << " (counter)";
        // Has one slot more than the result and drops it before comparing, so a write just past
        // the last kept number is tolerated. It also gives `into` a real buffer when the
        // intersection is empty. The null passed for the bitset output asks for a tid list.
        std::vector<std::uint32_t> kept(expected.size() + 1, 7);
        counter.into(a.get(), b.get(), nullptr, kept.data());
        kept.pop_back();
        EXPECT_EQ(kept, expected) << label << " (counter)";
        for (bool bitsOut : {false, true}) {
          // Stale bits in the output: every word must be written.
          std::vector<std::uint64_t> bits(bitsOut ? (n + 63) / 64 : 0, ~std::uint64_t{0});
          // Only the buffer of the wanted form gets a size, and the other pointer is passed as
          // null; that is how intersectInto is told which form to write.
          std::vector<std::uint32_t> tids(bitsOut ? 0 : expected.size());
          intersectInto(a.get(), b.get(), (n + 63) / 64, bitsOut ? bits.data() : nullptr,
                        bitsOut ? nullptr : tids.data());
          if (bitsOut) {
            tids.clear();
            // Turns the bitset back into a sorted list for the comparison. Just bits 0 to 999 are
            // read, so the 24 spare bits of the last word are not checked here.
            for (std::uint32_t t = 0; t < n; ++t) {
              if ((bits[t / 64] >> (t % 64)) & 1) tids.push_back(t);
            }
          }
          EXPECT_EQ(tids, expected) << label << " out " << bitsOut;
        }
      }
    }
  }
}

TEST(VerticalSets, ACounterReusedOverManyPairsForgetsTheFirstSetItHeld) {
  // One counter serves all the pairs, so anything it keeps about a first set must be replaced when
  // another first set comes. If set 0 were still held at pair {1, 2}, the result would be that of
  // {0, 2}. The last pair, {3, 0}, also swaps the roles of the one before it.
  std::mt19937_64 rng(12);
  const int n = 700;
  std::vector<std::vector<std::uint32_t>> lists;
  for (double p : {0.2, 0.5, 0.05, 0.3}) lists.push_back(sample(n, p, rng));
  // Held by pointer so that each store stays at its address while the vector grows. All four are
  // tid lists, the only form this test covers.
  std::vector<std::unique_ptr<OneSet>> sets;
  for (const auto& list : lists) sets.push_back(std::make_unique<OneSet>(list, n, false));
  IntersectionCounter counter((n + 63) / 64);
  // First sets in runs, as a level's candidates come, then back to an earlier one.
  const std::pair<int, int> order[] = {{0, 1}, {0, 2}, {0, 3}, {1, 2},
                                       {1, 3}, {2, 3}, {0, 3}, {3, 0}};
  for (const auto& [i, j] : order) {
    std::vector<std::uint32_t> expected;
    std::set_intersection(lists[i].begin(), lists[i].end(), lists[j].begin(), lists[j].end(),
                          std::back_inserter(expected));
    EXPECT_EQ(counter.count(sets[i]->get(), sets[j]->get()), expected.size()) << i << ' ' << j;
    std::vector<std::uint32_t> got(expected.size());
    counter.into(sets[i]->get(), sets[j]->get(), nullptr, got.data());
    EXPECT_EQ(got, expected) << i << ' ' << j;
  }
}

// A tid takes 32 bits and a bitset one bit a transaction, so the two are the same size at a 32nd
// of the transactions. Of 3200 that is 100: at 100 the list stays, at 101 the bitset wins. Of 3
// transactions a single member is already over the limit. A forced form overrides the size, even
// for an empty or a full set.
TEST(VerticalSets, BitsetWhenLargerThanAThirtySecondOfTheTransactions) {
  EXPECT_FALSE(keepsAsBitset(100, 3200));
  EXPECT_TRUE(keepsAsBitset(101, 3200));
  EXPECT_FALSE(keepsAsBitset(0, 0));
  EXPECT_TRUE(keepsAsBitset(1, 3));
  EXPECT_TRUE(keepsAsBitset(0, 3200, SetForm::bitsets));
  EXPECT_FALSE(keepsAsBitset(3200, 3200, SetForm::tidLists));
}

// -------------------------------------------------- whole minings, every path

struct Forms {
  // The name goes into failure messages; the other two are handed to the layout and to the mining
  // options.
  const char* name;
  SetForm sets;
  VerticalMethod method;
};
// The design's own choice, then the four combinations of a forced set form with a forced level-2
// method. The forced ones reach paths that the automatic choice would not take on the given data.
const Forms kForms[] = {
    {"automatic", SetForm::automatic, VerticalMethod::automatic},
    {"bitsets+rows", SetForm::bitsets, VerticalMethod::rows},
    {"bitsets+intersection", SetForm::bitsets, VerticalMethod::intersection},
    {"tidlists+rows", SetForm::tidLists, VerticalMethod::rows},
    {"tidlists+intersection", SetForm::tidLists, VerticalMethod::intersection},
};

// Mines `data` with every form, level-2 method and 1 to 3 threads, and
// compares each result with `expected`.
void expectEveryPath(const TransactionList& data, std::int64_t minSupport,
                     const FrequentItemsets& expected, const std::string& label) {
  // Five entries with three thread counts make 15 minings a call. The layout is built once for
  // each entry and mined repeatedly, so a mining that changed it would show in the next one. The
  // same form goes to the layout, for the item sets, and to the options, for the sets kept while
  // mining.
  for (const Forms& forms : kForms) {
    const VerticalLayout layout(data, forms.sets);
    for (int threads : {1, 2, 3}) {
      const FrequentItemsets got =
          mineWith(layout, minSupport, threads, nullptr, {forms.sets, forms.method});
      EXPECT_EQ(got, expected) << label << " support " << minSupport << ", " << forms.name << ", "
                               << threads << " threads\nexpected:\n"
                               << describe(expected) << "got:\n"
                               << describe(got);
    }
  }
}

// `make` is a function, so the data is built when the test calls it, not when the case is listed.
// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct DataCase {
  std::string name;
  std::function<TransactionList()> make;
  std::vector<std::int64_t> supports;
};

// Test names show the case's name, not the bytes of the struct.
void PrintTo(const DataCase& c, std::ostream* os) { *os << c.name; }

// Collects in memory what a generator writes to a stream, so that parse can read it back as it
// would read a file.
std::string generated(const std::function<void(std::ostream&)>& write) {
  std::ostringstream out;
  write(out);
  return out.str();
}

// Supports run from 1 or a few rows up to the edges. Several lists end one above the row count,
// such as 41 for 40 rows, where nothing may be found, and DenseRandom also has 40 itself, where an
// item must be in each row.
std::vector<DataCase> dataCases() {
  return {
      {"DenseRandom",
       [] { return TransactionList::fromRows(randomRows(40, 10, 0.6, 1)); },
       {1, 5, 12, 20, 40, 41}},
      {"SparseRandom",
       [] { return TransactionList::fromRows(randomRows(120, 30, 0.08, 2)); },
       {1, 2, 3, 5, 121}},
      {"DenseSpread",
       [] {
         return parse(
             generated([](std::ostream& o) { generateDenseSpread(60, 12, 0.95, 0.3, 3, o); }));
       },
       {2, 6, 20, 45}},
      {"Zipf",
       [] {
         return parse(generated([](std::ostream& o) { generateZipf(300, 60, 5, 1.0, 4, o); }));
       },
       {3, 6, 15, 301}},
      {"Baskets",
       [] {
         BasketConfig config;
         config.numTransactions = 300;
         config.numItems = 50;
         config.avgTransactionSize = 6;
         config.avgPatternSize = 3;
         config.numPatterns = 20;
         config.seed = 5;
         return parse(generated([&](std::ostream& o) { generateBaskets(config, o); }));
       },
       {4, 10, 30}},
  };
}

class VerticalMining : public testing::TestWithParam<DataCase> {};

TEST_P(VerticalMining, SameAsTheOracleAndTheSerialMinerOnEveryPath) {
  const TransactionList data = GetParam().make();
  // Stops on an empty list, which a failed parse returns. Both references and the design would
  // find nothing in it and agree, so the test would prove nothing.
  ASSERT_GT(data.numTransactions(), 0);
  for (std::int64_t minSupport : GetParam().supports) {
    const FrequentItemsets expected = bruteForce(data, minSupport);
    // The two references are compared with each other first, so a mistake in the oracle is not
    // taken for one in the design. This covers the itemsets alone; the supports rest on the
    // oracle's count.
    EXPECT_EQ(itemsetsOf(expected), serialItemsets(data, minSupport))
        << "the references disagree at support " << minSupport;
    expectEveryPath(data, minSupport, expected, GetParam().name);
  }
}

INSTANTIATE_TEST_SUITE_P(Data, VerticalMining, testing::ValuesIn(dataCases()),
                         [](const testing::TestParamInfo<DataCase>& info) {
                           return info.param.name;
                         });

// ---------------------------------------------------------------- edge cases

TEST(VerticalEdges, NoTransactionsNoItemsAndSupportsOutOfRange) {
  const TransactionList none;
  // Differs from `none` in having three transactions but no item in them, so the row count is
  // positive while there is nothing to count. The expected result of both is one with no levels at
  // all.
  const TransactionList emptyRows = TransactionList::fromRows({{}, {}, {}});
  for (std::int64_t minSupport : {-3, 0, 1, 5}) {
    expectEveryPath(none, minSupport, {}, "no transactions");
    expectEveryPath(emptyRows, minSupport, {}, "only empty transactions");
  }
  const TransactionList small = TransactionList::fromRows({{0, 1}, {1, 2}, {0, 1, 2}});
  expectEveryPath(small, 4, {}, "support above the transaction count");
  // 2^40 has only zeros in its low 32 bits. Cut to a 32-bit number it would become 0, and every
  // itemset would be found instead of none.
  expectEveryPath(small, std::int64_t{1} << 40, {}, "a huge support");
  // Supports below 1 mine as 1.
  expectEveryPath(small, 0, bruteForce(small, 1), "support 0");
  expectEveryPath(small, -7, bruteForce(small, 1), "negative support");
}

TEST(VerticalEdges, EmptyRowsAmongOthersAndIdenticalRows) {
  const TransactionList mixed = TransactionList::fromRows({{}, {0, 1}, {}, {0, 1}, {1}, {}});
  // Item 0 is in two rows, item 1 in three, and the pair in two. Each level is written as its
  // itemset size, the items one after another, and one support for each itemset.
  FrequentItemsets expected;
  expected.levels = {{1, {0, 1}, {2, 3}}, {2, {0, 1}, {2}}};
  expectEveryPath(mixed, 2, expected, "empty rows among others");

  const TransactionList same = TransactionList::fromRows(Rows(5, {0, 2, 3, 5}));
  // Four items give 2^4 - 1 = 15 itemsets, each with support 5, equal to the row count. At support
  // 6 all of them must vanish together. Items 1 and 4 lie between the others but occur in no row.
  const FrequentItemsets all = bruteForce(same, 5);
  ASSERT_EQ(all.total(), 15u);  // every non-empty subset of four items
  expectEveryPath(same, 5, all, "identical rows");
  expectEveryPath(same, 6, {}, "identical rows, support above");
}

TEST(VerticalEdges, TheSingleTopLevelItemsetIsKept) {
  // "0 1 2 / 0 1 2 / 3" at support 2: the top level holds {0 1 2} alone.
  const TransactionList data = parse("0 1 2\n0 1 2\n3\n");
  // Item 3 occurs once and is dropped at level 1. The six numbers of level 2 are the three pairs
  // {0 1}, {0 2} and {1 2}, which join to the one itemset of level 3.
  FrequentItemsets expected;
  expected.levels = {
      {1, {0, 1, 2}, {2, 2, 2}}, {2, {0, 1, 0, 2, 1, 2}, {2, 2, 2}}, {3, {0, 1, 2}, {2}}};
  expectEveryPath(data, 2, expected, "0 1 2 / 0 1 2 / 3");
}

TEST(VerticalEdges, ItemNumbersWithGapsAndOneFrequentItem) {
  // 120 items are declared though the largest used is 90, so most item numbers have an empty set.
  // At support 2 only item 3 remains and there is no pair to form; at support 1 the pairs {3 7}
  // and {3 90} appear across the gaps.
  const TransactionList data = TransactionList::fromRows({{3, 90}, {3}, {3, 7}}, 120);
  FrequentItemsets expected;
  expected.levels = {{1, {3}, {3}}};
  expectEveryPath(data, 2, expected, "one frequent item");
  expectEveryPath(data, 1, bruteForce(data, 1), "gaps at support 1");
}

// ----------------------------------------------------- the design's own choices

TEST(VerticalChoices, ItemsAndKeptSetsTakeTheSmallerForm) {
  // 64 transactions: a set is a bitset above 2 transactions. {0 1 2} in all
  // rows, item 3 in two: the pairs with 3 stay tid lists, the others bitsets.
  Rows rows(64, {0, 1, 2});
  rows[0].push_back(3);
  rows[1].push_back(3);
  const TransactionList data = TransactionList::fromRows(rows);
  const VerticalLayout layout(data, SetForm::automatic);
  for (int item : {0, 1, 2})
    EXPECT_TRUE(layout.itemSets().isBitset(static_cast<std::size_t>(item)));
  EXPECT_FALSE(layout.itemSets().isBitset(3));
  VerticalTrace trace;
  const FrequentItemsets got = mineWith(layout, 2, 2, nullptr, {}, &trace);
  EXPECT_EQ(got, bruteForce(data, 2));
  // Entry 0 of the trace is level 2, the first level whose sets are kept for a later join. A pair
  // is needed there only if another pair after it starts with the same item, which is why five
  // sets are expected from six frequent pairs.
  ASSERT_GE(trace.bitsetSets.size(), 1u);
  EXPECT_EQ(trace.bitsetSets[0], 3u);   // {0 1} {0 2} {1 2}
  EXPECT_EQ(trace.tidListSets[0], 2u);  // {0 3} {1 3}; {2 3} is no parent, its set is not kept
}

TEST(VerticalChoices, SparseDataCountsPairsFromTheTransactionsDenseDataByIntersection) {
  // Many short transactions over many items: tid lists everywhere, pairs few a row.
  const TransactionList sparse =
      parse(generated([](std::ostream& o) { generateZipf(4000, 600, 4, 0.6, 8, o); }));
  // Few items in most rows: every item a bitset, pairs many a row.
  const TransactionList dense = TransactionList::fromRows(randomRows(400, 24, 0.7, 9));
  struct Case {
    const TransactionList* data;
    std::int64_t minSupport;
    VerticalMethod expected;
  };
  for (const Case& c :
       {Case{&sparse, 4, VerticalMethod::rows}, Case{&dense, 40, VerticalMethod::intersection}}) {
    const VerticalLayout layout(*c.data, SetForm::automatic);
    VerticalTrace trace;
    const FrequentItemsets got = mineWith(layout, c.minSupport, 2, nullptr, {}, &trace);
    EXPECT_EQ(trace.method, c.expected);
    // The other method gives the same itemsets.
    const VerticalMethod other =
        c.expected == VerticalMethod::rows ? VerticalMethod::intersection : VerticalMethod::rows;
    // Forces the method that was not chosen. The choice may change the time a mining takes but
    // never its result.
    EXPECT_EQ(mineWith(layout, c.minSupport, 2, nullptr, {SetForm::automatic, other}), got);
    ASSERT_GE(got.levels.size(), 2u) << "the data must reach level 2 to test the choice";
  }
}

// 30,000 frequent items: a triangle of every pair would be 450 million
// counts (1.8 GB); the rows take a few counts a thread per item instead.
TEST(VerticalChoices, ManyFrequentItemsArePairedByTheRowsWithoutATriangle) {
  const int items = 30000;
  Rows rows(static_cast<std::size_t>(items));
  // Each item is in two neighbouring rows and each pair in one. The last row is {29999, 0}, given
  // in descending order, and its pair has to come out as {0 29999}.
  for (int t = 0; t < items; ++t) rows[static_cast<std::size_t>(t)] = {t, (t + 1) % items};
  const TransactionList data = TransactionList::fromRows(rows);
  const VerticalLayout layout(data, SetForm::automatic);
  std::vector<int> frequent(static_cast<std::size_t>(items));
  for (int i = 0; i < items; ++i) frequent[static_cast<std::size_t>(i)] = i;
  // Asks for the choice directly, with all items listed as frequent, before any mining. The
  // minings below then confirm through the trace that the same choice is taken.
  EXPECT_EQ(vertical_detail::chooseMethod(layout, frequent), VerticalMethod::rows);
  for (int threads : {1, 2}) {
    VerticalTrace trace;
    const FrequentItemsets got = mineWith(layout, 1, threads, nullptr, {}, &trace);
    EXPECT_EQ(trace.method, VerticalMethod::rows);
    ASSERT_EQ(got.levels.size(), 2u);
    EXPECT_EQ(got.levels[0].count(), static_cast<std::size_t>(items));
    ASSERT_EQ(got.levels[1].count(), static_cast<std::size_t>(items));
    // Pairs {t, t + 1} in order, then {0, 29999} in its place.
    EXPECT_EQ(got.levels[1].itemset(0)[1], 1);
    EXPECT_EQ(got.levels[1].itemset(1)[0], 0);
    EXPECT_EQ(got.levels[1].itemset(1)[1], items - 1);
    EXPECT_EQ(std::count(got.levels[1].supports.begin(), got.levels[1].supports.end(), 1), items);
    // At support 2 each item still qualifies with its two rows, but no pair does, so the result
    // ends at level 1.
    EXPECT_TRUE(mineWith(layout, 2, threads).levels.size() == 1);
  }
}

TEST(VerticalPairs, BandsCoverEveryFirstItemOnceWithinTheirSize) {
  // Item r pairs with the f - 1 - r items after it. With 10 items the whole is 9 + 8 + ... + 0 =
  // 45, which fits one band at a limit of 45. At a limit of 4 the first item's 9 pairs are already
  // too many, and it gets a band alone. With no items the bounds are a single 0 and there is no
  // band.
  for (std::size_t f : {0u, 1u, 2u, 3u, 10u, 100u}) {
    for (std::size_t most : {1u, 4u, 45u, 1000u}) {
      const std::vector<std::size_t> bounds = vertical_detail::pairBands(f, most);
      ASSERT_FALSE(bounds.empty());
      EXPECT_EQ(bounds.front(), 0u);
      EXPECT_EQ(bounds.back(), f) << f << " items, " << most;
      for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
        // Bounds must rise strictly: an equal pair would be an empty band. Together with the
        // checked ends this makes the bands cover each first item exactly once.
        ASSERT_LT(bounds[b], bounds[b + 1]) << f << " items, " << most;
        std::size_t pairs = 0;
        for (std::size_t r = bounds[b]; r < bounds[b + 1]; ++r) pairs += f - 1 - r;
        // Over the limit only when the band is one item.
        EXPECT_TRUE(pairs <= most || bounds[b + 1] == bounds[b] + 1) << f << " items, " << most;
      }
    }
  }
}

TEST(VerticalChoices, ASparseLayoutIsFarSmallerThanBitsetsForAllItems) {
  const TransactionList data =
      parse(generated([](std::ostream& o) { generateZipf(3000, 2000, 6, 1.0, 10, o); }));
  const VerticalLayout layout(data, SetForm::automatic);
  // A bitset over 3000 transactions takes 47 words, 376 bytes, so 2000 of them take 752,000 bytes.
  // A tid list is smaller up to 93 transactions, since 94 numbers of 4 bytes take the same 376.
  const std::size_t allBitsets = 2000u * ((3000u + 63) / 64) * 8;
  // Each item in the smaller of its two forms, and little else.
  std::size_t smaller = 0;
  for (std::uint32_t count : layout.itemCounts())
    smaller += std::min<std::size_t>(count * sizeof(std::uint32_t), ((3000u + 63) / 64) * 8);
  EXPECT_GE(layout.bytes(), smaller);
  // Allows 64 bytes an item for bookkeeping on top of the sets themselves. A layout that stored
  // both forms of large sets, or padded each set heavily, would exceed it.
  EXPECT_LT(layout.bytes(), smaller + 2000 * 64);
  EXPECT_LT(layout.bytes(), allBitsets / 2);
}

// -------------------------------------------------- several processes' counts

// Two "processes" (threads) adding their count arrays through a barrier, as
// an MPI all-reduce does. Records the length of every exchange.
class TwoProcessSum {
 public:
  // `me` is 0 or 1 and picks the slot. The returned function refers to this object, which must
  // therefore outlive both minings.
  CountSum forProcess(int me) {
    return [this, me](std::span<std::int64_t> counts) { exchange(me, counts); };
  }
  // Only process 0 appends, so the vector needs no lock, and the test reads it after both threads
  // are joined.
  std::vector<std::size_t> lengths;  // process 0's exchanges
  bool shapesAgree = true;

 private:
  // Each side publishes its span, waits until the other has done so, adds both into a private
  // total, waits again, and overwrites its own counts. Both sides must make the same number of
  // exchanges in the same order; if one made an extra call, it would wait at the barrier for a
  // partner that never comes.
  void exchange(int me, std::span<std::int64_t> counts) {
    slots_[me] = counts;
    if (me == 0) lengths.push_back(counts.size());
    sync_.arrive_and_wait();
    const std::span<std::int64_t> other = slots_[1 - me];
    std::vector<std::int64_t> total(counts.begin(), counts.end());
    if (other.size() != counts.size()) {
      shapesAgree = false;  // written by both with the same value
    } else {
      for (std::size_t i = 0; i < total.size(); ++i) total[i] += other[i];
    }
    sync_.arrive_and_wait();  // both have read before either writes
    std::copy(total.begin(), total.end(), counts.begin());
  }
  std::barrier<> sync_{2};
  std::span<std::int64_t> slots_[2];
};

TEST(VerticalCountSum, TwoHalvesGiveTheWholeDataResult) {
  BasketConfig config;
  config.numTransactions = 400;
  config.numItems = 40;
  config.avgTransactionSize = 6;
  config.numPatterns = 15;
  config.seed = 12;
  const TransactionList baskets =
      parse(generated([&](std::ostream& o) { generateBaskets(config, o); }));
  Rows basketRows;
  for (int t = 0; t < baskets.numTransactions(); ++t) {
    const auto row = baskets.transaction(t);
    basketRows.emplace_back(row.begin(), row.end());
  }
  // Halves of unlike density (different forms in each), and one empty half.
  Rows denseThenSparse = randomRows(60, 16, 0.7, 13);
  const Rows sparseTail = randomRows(200, 16, 0.1, 14);
  denseThenSparse.insert(denseThenSparse.end(), sparseTail.begin(), sparseTail.end());
  struct Case {
    std::string name;
    Rows rows;
    std::size_t split;
    std::int64_t minSupport;
  };
  const Case cases[] = {{"baskets", basketRows, 200, 8},
                        {"dense half, sparse half", denseThenSparse, 60, 12},
                        {"empty first half", basketRows, 0, 8}};
  for (const Case& c : cases) {
    const TransactionList whole = TransactionList::fromRows(c.rows);
    const FrequentItemsets expected = bruteForce(whole, c.minSupport);
    // Three levels are required so that the counts of candidates beyond the pairs are summed as
    // well, not just the two levels whose exchange lengths are checked below.
    ASSERT_GE(expected.levels.size(), 3u) << c.name;
    const auto split = static_cast<std::ptrdiff_t>(c.split);
    // Both halves are given the item count of the whole. Left to itself a half could lack the
    // highest items, or have none when it is empty, and its level-1 count array would be shorter
    // than the other's.
    const TransactionList halves[2] = {
        TransactionList::fromRows(Rows(c.rows.begin(), c.rows.begin() + split), whole.numItems),
        TransactionList::fromRows(Rows(c.rows.begin() + split, c.rows.end()), whole.numItems)};
    // Level 2 summed whole, or in bands of at most 5 pairs (one item's when more).
    for (const std::size_t band : {VerticalOptions{}.bandPairs, std::size_t{5}}) {
      for (const Forms& forms : kForms) {
        for (int threads : {1, 2}) {
          TwoProcessSum sum;
          FrequentItemsets results[2];
          std::vector<std::thread> processes;
          const VerticalOptions options{forms.sets, forms.method, band};
          for (int me = 0; me < 2; ++me) {
            // `me` is captured by value because the loop goes on changing it. The rest is captured
            // by reference, which holds since both threads are joined before those variables go
            // out of scope. Each thread builds a layout of its own half and writes its own result.
            processes.emplace_back([&, me] {
              const VerticalLayout layout(halves[me], forms.sets);
              const CountSum mySum = sum.forProcess(me);
              results[me] = mineWith(layout, c.minSupport, threads, &mySum, options);
            });
          }
          for (auto& p : processes) p.join();
          const std::string label = c.name + ", " + forms.name + ", " + std::to_string(threads) +
                                    " threads, bands of " + std::to_string(band);
          EXPECT_TRUE(sum.shapesAgree) << label;
          // Both processes must end with the complete result and the supports of the whole data,
          // though each has read only its own rows.
          EXPECT_EQ(results[0], expected) << label;
          EXPECT_EQ(results[1], expected) << label;
          // Level 1: every item; level 2: every pair of the frequent items,
          // band after band.
          const std::size_t f = expected.levels[0].count();
          const std::vector<std::size_t> bounds = vertical_detail::pairBands(f, band);
          ASSERT_GE(sum.lengths.size(), bounds.size()) << label;
          EXPECT_EQ(sum.lengths[0], static_cast<std::size_t>(whole.numItems)) << label;
          std::size_t pairs = 0;
          for (std::size_t b = 1; b < bounds.size(); ++b) {
            EXPECT_LE(sum.lengths[b], std::max(band, f - 1)) << label;
            pairs += sum.lengths[b];
          }
          EXPECT_EQ(pairs, f * (f - 1) / 2) << label;
          if (band == 5) {
            // More than three bounds means at least three bands, which proves that the small limit
            // did split level 2.
            EXPECT_GT(bounds.size(), 3u) << label;
          }
        }
      }
    }
  }
}

TEST(VerticalThreads, MinesFromInsideAnOuterParallelRegion) {
  // Each outer thread mines on its own: the design's thread slots must not be
  // taken from the outer team's thread numbers.
  const TransactionList data = TransactionList::fromRows(randomRows(200, 14, 0.45, 16));
  const FrequentItemsets expected = bruteForce(data, 30);
  const VerticalLayout layout(data, SetForm::automatic);
  std::vector<FrequentItemsets> got(3);
#pragma omp parallel num_threads(3)
  {
    // The outer numbers run from 0 to 2, while each mining asks for one or two threads. Slots
    // indexed by the outer number would be overrun by thread 2, whose own mining has a single
    // slot. Here that number only picks the result to write, so no two threads share one.
    const int me = omp_get_thread_num();
    got[static_cast<std::size_t>(me)] = mineWith(layout, 30, me == 0 ? 2 : 1);
  }
  for (const FrequentItemsets& result : got) EXPECT_EQ(result, expected);
}

// ---------------------------------------------------------------- the registry

TEST(VerticalRegistry, TheRegisteredDesignMinesTheLayoutItBuilds) {
  const Design* design = findDesign("vertical");
  ASSERT_NE(design, nullptr);
  EXPECT_TRUE(design->distributable);
  const TransactionList data = TransactionList::fromRows(randomRows(50, 12, 0.4, 15));
  // One miner is prepared once and mined twice below, with different thread counts. The second
  // mining must give the same result, so nothing left over from the first may affect it.
  const std::unique_ptr<Miner> miner = design->prepare(data, 2);
  EXPECT_GT(miner->bytes(), 0u);
  EXPECT_EQ(miner->choices(), "") << "nothing chosen before a mining";
  for (int threads : {2, 0}) {  // threads below 1: one
    MineParams params;
    params.minSupport = 5;
    params.threads = threads;
    CollectingReceiver receiver;
    miner->mine(params, receiver);
    EXPECT_EQ(receiver.result(), bruteForce(data, 5));
    EXPECT_TRUE(receiver.allClosed());
    // Dense rows: item sets intersected.
    EXPECT_EQ(miner->choices(), "levels 2 on counted by intersecting item sets");
  }
  // Sparse rows: counted from the rows.
  const TransactionList sparse =
      parse(generated([](std::ostream& o) { generateZipf(4000, 600, 4, 0.6, 8, o); }));
  const std::unique_ptr<Miner> rows = design->prepare(sparse, 1);
  MineParams params;
  params.minSupport = 4;
  // The itemsets on this data are compared elsewhere, so they are only counted here; what matters
  // is the text that choices() gives after the mining.
  CountingReceiver receiver;
  rows->mine(params, receiver);
  EXPECT_EQ(rows->choices(), "levels 2 on counted from the rows of frequent items");
}

}  // namespace
