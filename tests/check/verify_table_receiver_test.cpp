// Tests of the TableReceiver (mining/table_receiver.h), which collects a
// mining's itemsets packed for the checker: every design's result taken in
// this way passes the checker and holds what the collecting receiver holds;
// parts come out in their order, not in the order they were filled; an
// itemset no data can hold is a rejection naming it.
#include <gtest/gtest.h>

#include <thread>

#include "check/verify.h"
#include "mining/collect.h"
#include "mining/designs/design.h"
#include "mining/table_receiver.h"
#include "tests/check/verify_test_support.h"

using namespace apriori::containers;
using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::check;

namespace {

using namespace verify_test;

TEST(TableReceiver, EveryDesignsResultPassesTheChecker) {
  const TransactionList data = randomData(21, 200, 14, 0.45);
  for (const Design& design : allDesigns()) {
    SCOPED_TRACE(std::string(design.name));
    for (const int threads : {1, 2}) {
      std::unique_ptr<Miner> miner = design.prepare(data, threads);
      MineParams params;
      params.minSupport = 20;
      params.threads = threads;
      TableReceiver receiver(data.numItems);
      miner->mine(params, receiver);
      ReportedItemsets reported = receiver.take();
      EXPECT_EQ(reported.rejected(), 0);
      const FrequentItemsets expected = mineToResult(design, data, params);
      EXPECT_EQ(reported.table().size(), expected.total());
      const CheckReport report = checkItemsets(data, 20, reported);
      EXPECT_TRUE(report.pass) << formatCheckReport(report);
    }
  }
}

TEST(TableReceiver, PartsComeOutInTheirOrderWhateverTheOrderOfFilling) {
  TableReceiver receiver(10);
  ItemsetReceiver::Part& first = receiver.first();
  const std::vector<ItemsetReceiver::Part*> parts = receiver.split(first, 2);
  // Split again after the first new part: its parts go between the two.
  const std::vector<ItemsetReceiver::Part*> inner = receiver.split(*parts[0], 1);
  const auto one = [](ItemsetReceiver::Part& part, int item) {
    const int items[1] = {item};
    part.add(items, 5);
  };
  std::thread filler([&] { one(*parts[1], 4); });
  one(*inner[0], 3);
  one(*parts[0], 2);
  one(first, 1);
  filler.join();
  for (ItemsetReceiver::Part* part : {&first, parts[0], parts[1], inner[0]}) receiver.close(*part);
  ReportedItemsets reported = receiver.take();
  const ItemsetTable::Level singles = reported.table().level(1);
  ASSERT_EQ(singles.count, 4u);
  std::vector<int> order;
  for (std::size_t i = 0; i < singles.count; ++i) order.push_back(singles.item(i, 0));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(TableReceiver, ItemsInAnyOrderAreSortedAndInvalidItemsetsAreRejections) {
  TableReceiver receiver(5);
  ItemsetReceiver::Part& part = receiver.first();
  const int reversed[3] = {4, 2, 0};
  const int twice[2] = {1, 1};
  const int outside[2] = {1, 5};
  part.add(reversed, 3);
  part.add(twice, 3);
  part.add(outside, 3);
  receiver.close(part);
  ReportedItemsets reported = receiver.take();
  EXPECT_EQ(reported.table().size(), 1u);
  std::vector<int> items;
  reported.table().items(3, 0, items);
  EXPECT_EQ(items, (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(reported.rejections(),
            (std::vector<std::string>{
                "repeated item: {1 1} holds item 1 more than once",
                "item out of range: {1 5} holds item 5, outside 0..4 (the data has 5 items)"}));
  // Taking again starts afresh.
  EXPECT_EQ(receiver.take().reported(), 0);
}

}  // namespace
