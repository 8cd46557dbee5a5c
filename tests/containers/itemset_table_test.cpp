// Tests of the packed itemset table: what goes in comes out (items, supports,
// lines) through every widening of the item and number widths, sorting
// keeps equal itemsets in the order added, lookups by binary search and by
// the hash index agree with a plain search, repeats are dropped, and the
// bytes held stay near the packed size.
#include "containers/itemset_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace apriori::containers;

namespace {

using Items = std::vector<int>;

// i counts within one size: it is the position among the itemsets of k items, not a row of the
// whole table.
Items itemsOf(const ItemsetTable& table, std::size_t k, std::size_t i) {
  Items items;
  table.items(k, i, items);
  return items;
}

TEST(PackedNumbers, WidensAsLargerValuesArriveAndKeepsTheOldOnes) {
  PackedNumbers numbers;
  // Each pair ends one width and starts the next: 255 is the last value for one byte, 65535 for
  // two and 0xffffffff for four. The -3 turns into a huge unsigned value, so a negative number
  // needs all eight bytes.
  const std::vector<std::uint64_t> values = {
      0, 255, 256, 65535, 65536, 0xffffffffull, 0x100000000ull, static_cast<std::uint64_t>(-3)};
  std::vector<unsigned> widths;
  for (std::uint64_t value : values) {
    numbers.push(value);
    widths.push_back(numbers.width());
  }
  EXPECT_EQ(widths, (std::vector<unsigned>{1, 1, 2, 2, 4, 4, 8, 8}));
  ASSERT_EQ(numbers.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(numbers[i], values[i]);
  const std::uint32_t order[3] = {7, 0, 2};
  // select() keeps just the listed positions, in the order listed, so eight numbers become
  // values[7], values[0] and values[2].
  numbers.select(order);
  ASSERT_EQ(numbers.size(), 3u);
  EXPECT_EQ(numbers[0], values[7]);
  EXPECT_EQ(numbers[2], 256u);
}

// Lines that count up (a sorted file) and the zeros of a result not read
// from a file take no memory until a number breaks the run.
TEST(PackedNumbers, ARunTakesNoMemoryUntilANumberBreaksIt) {
  // Step 0 repeats 70000, step 1 counts from 70000 to 169999; both are runs.
  for (const std::uint64_t step : {0u, 1u}) {
    PackedNumbers numbers;
    for (std::uint64_t i = 0; i < 100000; ++i) numbers.push(70000 + step * i);
    EXPECT_EQ(numbers.bytes(), 0u);
    EXPECT_EQ(numbers.size(), 100000u);
    EXPECT_EQ(numbers[99999], 70000 + step * 99999);
    // The 3 continues neither run, so the numbers before it must now be written out. The width
    // follows the largest, not the newcomer: 70000 and more do not fit two bytes, hence four.
    numbers.push(3);
    EXPECT_EQ(numbers.size(), 100001u);
    EXPECT_EQ(numbers.width(), 4u);
    EXPECT_EQ(numbers[0], 70000u);
    EXPECT_EQ(numbers[99999], 70000 + step * 99999);
    EXPECT_EQ(numbers[100000], 3u);
  }
  // Appended runs stay one run when they go on from each other.
  PackedNumbers a;
  PackedNumbers b;
  for (std::uint64_t i = 1; i <= 5; ++i) a.push(i);
  for (std::uint64_t i = 6; i <= 9; ++i) b.push(i);
  // b begins with 6, just after a's last 5, so the joined numbers are still one run from 1 to 9.
  a.append(b);
  EXPECT_EQ(a.bytes(), 0u);
  ASSERT_EQ(a.size(), 9u);
  for (std::uint64_t i = 0; i < 9; ++i) EXPECT_EQ(a[i], i + 1);
  PackedNumbers c;
  c.push(4);
  // After 9 a run would go on with 10, so the 4 breaks it and the nine earlier numbers have to
  // survive being written out.
  a.append(c);
  ASSERT_EQ(a.size(), 10u);
  EXPECT_EQ(a[8], 9u);
  EXPECT_EQ(a[9], 4u);
  const std::uint32_t order[2] = {9, 0};
  a.select(order);
  EXPECT_EQ(a[0], 4u);
  EXPECT_EQ(a[1], 1u);
}

TEST(ItemsetTable, HoldsItemsSupportsAndLinesThroughEveryWidening) {
  ItemsetTable table;
  table.add(Items{1, 2}, 7, 1);
  EXPECT_EQ(table.itemWidth(), 1u);
  // 300 does not fit one byte, so the table widens; {1, 2}, stored before, must still read the
  // same at the end.
  table.add(Items{3, 300}, 1000, 2);
  EXPECT_EQ(table.itemWidth(), 2u);
  table.add(Items{5, 70000, INT_MAX}, std::int64_t{1} << 40, std::int64_t{1} << 33);
  EXPECT_EQ(table.itemWidth(), 4u);
  // The empty itemset belongs to size 0, and its negative support must come back with its sign.
  table.add(Items{}, -2, 0);
  EXPECT_EQ(table.size(), 4u);
  // Levels run from size 0 to the largest size, 3, so there are four although no itemset has one
  // item.
  EXPECT_EQ(table.levels(), 4u);
  EXPECT_EQ(table.maxItem(), INT_MAX);
  EXPECT_EQ(itemsOf(table, 2, 0), (Items{1, 2}));
  EXPECT_EQ(itemsOf(table, 2, 1), (Items{3, 300}));
  EXPECT_EQ(itemsOf(table, 3, 0), (Items{5, 70000, INT_MAX}));
  EXPECT_EQ(table.support(2, 1), 1000);
  EXPECT_EQ(table.support(3, 0), std::int64_t{1} << 40);
  EXPECT_EQ(table.line(3, 0), std::int64_t{1} << 33);
  EXPECT_EQ(table.support(0, 0), -2);
  EXPECT_EQ(table.count(1), 0u);
  // A size beyond the levels counts as empty rather than raising an error.
  EXPECT_EQ(table.count(9), 0u);
}

// The bound is exclusive: 256 allows items 0 to 255, which fit one byte, while 257 admits 256 and
// needs two. In the same way 65537 admits 65536 and needs four.
TEST(ItemsetTable, ABoundChoosesTheWidthOnce) {
  EXPECT_EQ(ItemsetTable(256).itemWidth(), 1u);
  EXPECT_EQ(ItemsetTable(257).itemWidth(), 2u);
  EXPECT_EQ(ItemsetTable(65537).itemWidth(), 4u);
  EXPECT_EQ(ItemsetTable(0).itemWidth(), 1u);
}

// Random itemsets over items wide enough for two bytes, repeats included.
ItemsetTable randomTable(unsigned seed, int itemsets, std::vector<std::pair<Items, int>>& added) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> size(0, 5);
  std::uniform_int_distribution<int> item(0, 400);
  ItemsetTable table;
  for (int n = 0; n < itemsets; ++n) {
    // The set drops repeated draws and hands the items over in ascending order. The first 50
    // itemsets draw from 0 to 7, which makes repeats likely; with at most five items wanted from
    // eight values, the drawing loop can still finish.
    std::set<int> distinct;
    const int k = size(random);
    while (static_cast<int>(distinct.size()) < k)
      distinct.insert(item(random) % (n < 50 ? 8 : 401));
    const Items items(distinct.begin(), distinct.end());
    // The support n is also the itemset's index in added, and the line is n + 1, so a test can
    // tell after any reordering which itemset a row came from.
    table.add(items, n, n + 1);
    added.emplace_back(items, n);
  }
  return table;
}

TEST(ItemsetTable, SortOrdersEachSizeKeepingEqualItemsetsInTheirOrder) {
  std::vector<std::pair<Items, int>> added;
  ItemsetTable table = randomTable(1, 3000, added);
  EXPECT_FALSE(table.sorted());
  table.sort();
  EXPECT_TRUE(table.sorted());
  std::size_t total = 0;
  for (std::size_t k = 0; k < table.levels(); ++k) {
    for (std::size_t i = 0; i < table.count(k); ++i, ++total) {
      ASSERT_EQ(itemsOf(table, k, i).size(), k);
      // Looks up by support what was added, so a support or line that sorting parted from its
      // items shows at once.
      const auto [items, support] = added[static_cast<std::size_t>(table.support(k, i))];
      EXPECT_EQ(itemsOf(table, k, i), items) << "the support travels with its itemset";
      EXPECT_EQ(table.line(k, i), table.support(k, i) + 1);
      if (i == 0) continue;
      const Items before = itemsOf(table, k, i - 1);
      ASSERT_LE(before, itemsOf(table, k, i));
      if (before == itemsOf(table, k, i)) {
        // Supports were given in rising order, so among equal itemsets a rising support means that
        // the order added was kept.
        EXPECT_LT(table.support(k, i - 1), table.support(k, i));
      }
    }
  }
  EXPECT_EQ(total, added.size());
}

TEST(ItemsetTable, LookupsFindTheFirstOfEqualItemsetsBySearchAndByIndex) {
  std::vector<std::pair<Items, int>> added;
  ItemsetTable table = randomTable(2, 3000, added);
  std::map<Items, int> first;
  // emplace() leaves an existing key alone, so each itemset keeps the support of its first
  // appearance.
  for (const auto& [items, support] : added) first.emplace(items, support);
  for (const auto& [items, support] : first) {
    ASSERT_EQ(table.supportOf(items), support) << "before sorting: a scan";
  }
  table.sort();
  // The same sorted table is asked twice, first without the index and then with it; the order
  // matters because the index stays once built.
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "index" : "search");
    if (indexed) table.buildIndex();
    for (const auto& [items, support] : first) EXPECT_EQ(table.supportOf(items), support);
    // Absent ones, among them items beyond the width and below zero.
    for (const Items& absent :
         {Items{0, 1, 2, 3, 4, 5, 6}, Items{70000}, Items{-1}, Items{1, 100000}}) {
      if (first.contains(absent)) continue;
      // The empty optional is told apart from support 0, which is a real answer here: the first
      // itemset added has it.
      EXPECT_FALSE(table.supportOf(absent).has_value());
    }
  }
  // Many threads at once on the same table.
  std::vector<std::thread> threads;
  // Threads only count mismatches, and the total is checked after the joins. They refer to the
  // table and the map by reference, so they must be joined before either goes out of scope.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (const auto& [items, support] : first) {
        if (table.supportOf(items) != support) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(ItemsetTable, DropRepeatsKeepsTheFirstAndNamesEachRepeat) {
  ItemsetTable table;
  table.add(Items{2, 3}, 1, 1);
  table.add(Items{}, 9, 2);
  table.add(Items{1}, 2, 3);
  table.add(Items{2, 3}, 4, 4);
  table.add(Items{}, 8, 5);
  table.add(Items{2, 3}, 5, 6);
  table.sort();
  std::vector<std::vector<std::int64_t>> repeats;
  table.dropRepeats([&](std::size_t k, std::size_t first, std::size_t again) {
    // The callback gets positions within size k and reads both lines through them, so the rows
    // must still be in place when it is called.
    repeats.push_back({static_cast<std::int64_t>(k), table.line(k, first), table.line(k, again)});
  });
  EXPECT_EQ(repeats, (std::vector<std::vector<std::int64_t>>{{0, 2, 5}, {2, 1, 4}, {2, 1, 6}}));
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(table.count(2), 1u);
  EXPECT_EQ(table.support(2, 0), 1);
  EXPECT_EQ(table.support(0, 0), 9);
  EXPECT_EQ(table.supportOf(Items{2, 3}), 1);
}

TEST(ItemsetTable, AppendJoinsTablesOfAnyWidthsInOrder) {
  ItemsetTable narrow(10);
  narrow.add(Items{1, 2}, 3, 1);
  ItemsetTable wide;
  wide.add(Items{0, 70000}, 5, 2);
  wide.add(Items{}, 7, 3);
  // The table made for items below 10 takes in 70000, so appending has to widen what it already
  // holds.
  narrow.append(wide);
  EXPECT_EQ(narrow.itemWidth(), 4u);
  EXPECT_EQ(narrow.size(), 3u);
  EXPECT_EQ(itemsOf(narrow, 2, 1), (Items{0, 70000}));
  EXPECT_FALSE(narrow.sorted()) << "{0 70000} came after {1 2}";
  narrow.sort();
  EXPECT_EQ(itemsOf(narrow, 2, 0), (Items{0, 70000}));
  // The reverse case: an empty one-byte table takes over a four-byte one.
  ItemsetTable back(100);
  back.append(narrow);
  EXPECT_EQ(back.itemWidth(), 4u);
  EXPECT_EQ(back.supportOf(Items{1, 2}), 3);
}

TEST(ItemsetTable, AMillionItemsetsTakeAboutTheirPackedSize) {
  ItemsetTable table(120);
  Items items(8);
  for (int n = 0; n < 1000000; ++n) {
    // Each j has its own range of 15 values, from j * 15 to j * 15 + 14, so the items ascend and
    // the largest is 119, within the bound of 120 and one byte.
    for (int j = 0; j < 8; ++j) items[static_cast<std::size_t>(j)] = j * 15 + (n >> (2 * j)) % 15;
    table.add(items, 1000 + n % 5000, n + 1);
  }
  // 8 item bytes and 2 for the support (the lines count up: no bytes);
  // vectors grow by doubling.
  EXPECT_LT(table.bytes(), 2u * 10u * 1000000u);
  // The packed data alone come to 10 bytes an itemset, so a lower figure would mean that bytes()
  // left something out.
  EXPECT_GT(table.bytes(), 10u * 1000000u);
}

}  // namespace
