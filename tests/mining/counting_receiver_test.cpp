// The counting receiver, which every timed run of a comparison mines into:
// its counts and fingerprint are the same whatever the order of the itemsets, of their items and of
// the parts they come in, and differ for any change of an itemset or a support; real designs on
// real OpenMP threads agree on them at every thread count.
#include "mining/counting_receiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mining/collect.h"
#include "mining/designs/design.h"
#include "tools/generator/transaction_generator.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::tools;

namespace {

struct Itemset {
  std::vector<int> items;
  std::int64_t support;
};

const std::vector<Itemset> kResult = {
    {{0}, 9}, {{1}, 8}, {{2}, 7}, {{3}, 5}, {{0, 1}, 6}, {{0, 2}, 5}, {{1, 2}, 5}, {{0, 1, 2}, 4},
};

struct Received {
  std::vector<std::uint64_t> counts;
  std::uint64_t fingerprint;
  bool operator==(const Received&) const = default;
};

// Delivers `itemsets` over `parts` parts (round-robin), each itemset's items
// in the order given.
Received deliver(const std::vector<Itemset>& itemsets, std::size_t parts = 1, int items = 4) {
  CountingReceiver receiver(true, items);
  std::vector<ItemsetReceiver::Part*> all = {&receiver.first()};
  if (parts > 1) {
    for (ItemsetReceiver::Part* part : receiver.split(receiver.first(), parts - 1)) {
      all.push_back(part);
    }
  }
  for (std::size_t i = 0; i < itemsets.size(); ++i) {
    all[i % all.size()]->add(itemsets[i].items, itemsets[i].support);
  }
  for (ItemsetReceiver::Part* part : all) receiver.close(*part);
  return {receiver.countsBySize(), receiver.fingerprint()};
}

TEST(CountingReceiver, CountsBySize) {
  const Received received = deliver(kResult);
  EXPECT_EQ(received.counts, (std::vector<std::uint64_t>{4, 3, 1}));
  // Sizes beyond those counted in the part itself, and none at all.
  std::vector<int> wide(30);
  for (int i = 0; i < 30; ++i) wide[static_cast<std::size_t>(i)] = i;
  std::vector<int> wider(40);
  for (int i = 0; i < 40; ++i) wider[static_cast<std::size_t>(i)] = i;
  std::vector<std::uint64_t> expected(40, 0);
  expected[0] = 1;
  expected[29] = 2;
  expected[39] = 1;
  EXPECT_EQ(deliver({{{5}, 1}, {wide, 2}, {wider, 2}, {wide, 3}}, 2, 40).counts, expected);
  EXPECT_EQ(deliver({}).counts, std::vector<std::uint64_t>{});
  EXPECT_EQ(deliver({}).fingerprint, 0u);
}

TEST(CountingReceiver, SameForAnyOrderOfItemsetsItemsAndParts) {
  const Received reference = deliver(kResult);
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<Itemset> shuffled = kResult;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (Itemset& itemset : shuffled)
      std::shuffle(itemset.items.begin(), itemset.items.end(), random);
    EXPECT_EQ(deliver(shuffled, 1 + static_cast<std::size_t>(round % 5)), reference) << round;
  }
}

TEST(CountingReceiver, AnyChangeOfTheResultChangesTheFingerprint) {
  const Received reference = deliver(kResult);
  struct Case {
    const char* name;
    std::vector<Itemset> result;
  };
  std::vector<Case> cases;
  const auto changed = [&](const char* name, auto change) {
    std::vector<Itemset> result = kResult;
    change(result);
    cases.push_back({name, result});
  };
  changed("a support one lower", [](auto& r) { r[4].support -= 1; });
  changed("a support one higher", [](auto& r) { r[0].support += 1; });
  changed("an itemset missing", [](auto& r) { r.erase(r.begin() + 5); });
  changed("an itemset twice", [](auto& r) { r.push_back(r[3]); });
  changed("an extra itemset", [](auto& r) { r.push_back({{1, 3}, 5}); });
  changed("an item replaced", [](auto& r) { r[6].items = {1, 3}; });
  changed("an item dropped", [](auto& r) { r[7].items = {0, 1}; });
  changed("an item repeated", [](auto& r) { r[4].items = {0, 1, 1}; });
  changed("two supports swapped", [](auto& r) { std::swap(r[0].support, r[1].support); });
  changed("an item beyond the data", [](auto& r) { r[3].items = {4}; });
  changed("a negative item", [](auto& r) { r[3].items = {-1}; });
  changed("the empty itemset", [](auto& r) { r.push_back({{}, 10}); });
  for (const Case& c : cases) {
    EXPECT_NE(deliver(c.result).fingerprint, reference.fingerprint) << c.name;
    EXPECT_NE(deliver(c.result, 3).fingerprint, reference.fingerprint) << c.name;
  }
}

// The prints of the items worked out up front are a cache only: a receiver
// with a table of any size, one without, and the fingerprint of the result
// held whole agree.
TEST(CountingReceiver, PrintsWorkedOutUpFrontOrAsTheyComeAgree) {
  const Received reference = deliver(kResult, 1, 0);
  for (int items : {1, 2, 4, 100}) {
    EXPECT_EQ(deliver(kResult, 1, items), reference) << items << " items";
    EXPECT_EQ(deliver(kResult, 3, items), reference) << items << " items";
  }
  FrequentItemsets whole;
  for (const Itemset& itemset : kResult) {
    if (whole.levels.size() < itemset.items.size()) whole.levels.resize(itemset.items.size());
    FrequentLevel& level = whole.levels[itemset.items.size() - 1];
    level.size = static_cast<int>(itemset.items.size());
    level.add(itemset.items, itemset.support);
  }
  EXPECT_EQ(fingerprintOf(whole), reference.fingerprint);
  // Without a fingerprint only the counts are kept.
  CountingReceiver counts(false, 4);
  for (const Itemset& itemset : kResult) counts.first().add(itemset.items, itemset.support);
  EXPECT_EQ(counts.countsBySize(), reference.counts);
  EXPECT_EQ(counts.fingerprint(), 0u);
  EXPECT_EQ(counts.total(), kResult.size());
}

// Every design at 1, 2 and 4 threads: the same counts as the collecting
// receiver and one fingerprint for all of them.
TEST(CountingReceiver, EveryDesignAgreesOnEveryThreadCount) {
  BasketConfig config;
  config.numTransactions = 400;
  config.numItems = 40;
  config.avgTransactionSize = 8;
  config.numPatterns = 30;
  config.seed = 11;
  std::ostringstream text;
  generateBaskets(config, text);
  std::vector<std::vector<int>> rows;
  std::istringstream lines(text.str());
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    rows.emplace_back();
    for (int item = 0; fields >> item;) rows.back().push_back(item);
  }
  const TransactionList data = TransactionList::fromRows(rows, config.numItems);
  MineParams params;
  params.minSupport = 12;
  CollectingReceiver collected;
  findDesign("serial")->prepare(data, 1)->mine(params, collected);
  ASSERT_GT(collected.countsBySize().size(), 2u) << "too few itemsets to show anything";
  std::optional<std::uint64_t> first;
  for (const Design& design : allDesigns()) {
    for (int threads : {1, 2, 4}) {
      SCOPED_TRACE(std::string(design.name) + " on " + std::to_string(threads));
      params.threads = threads;
      CountingReceiver received(true, data.numItems);
      design.prepare(data, threads)->mine(params, received);
      EXPECT_EQ(received.countsBySize(), collected.countsBySize());
      if (!first) first = received.fingerprint();
      EXPECT_EQ(received.fingerprint(), *first);
    }
  }
}

}  // namespace
