// Tests of the eclat design beyond the registry's parameterised suites:
// every form of sets forced on the same data, 1 to 3 threads with tasks cut
// as small as they go, against the brute-force oracle; closed and maximal
// targets against a filter of the oracle; size limits; the order of the
// output across parts for any thread count; stopping; errors in tasks.
#include "mining/designs/eclat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mining/collect.h"
#include "mining/designs/design.h"
#include "tests/mining/design_test_support.h"

namespace {

using namespace design_test;

constexpr EclatForm kForms[] = {EclatForm::automatic, EclatForm::bitsets, EclatForm::tidLists,
                                EclatForm::diffsets};

// The forms of sets a test runs: each forced, and the automatic rule with
// ids weighed so that it takes every change of form below the root.
struct SetConfig {
  const char* name;
  EclatForm form;
  EclatForm root;
  std::uint32_t idCost;
  bool rootPairs = true;
};

constexpr SetConfig kConfigs[] = {
    {"automatic", EclatForm::automatic, EclatForm::automatic, kIdCost},
    {"bitsets", EclatForm::bitsets, EclatForm::automatic, kIdCost},
    {"tid lists", EclatForm::tidLists, EclatForm::automatic, kIdCost},
    {"diffsets", EclatForm::diffsets, EclatForm::automatic, kIdCost},
    {"lists below bitsets (ids free)", EclatForm::automatic, EclatForm::bitsets, 0},
    {"diffsets below bitsets (ids as cheap as a word)", EclatForm::automatic, EclatForm::bitsets,
     1},
    {"bitsets below tid lists", EclatForm::automatic, EclatForm::tidLists, kIdCost},
    {"tid lists, the root's pairs not counted first", EclatForm::tidLists, EclatForm::automatic,
     kIdCost, false},
};

// Work handed out at every node, idle threads or not: the most parts and
// tasks the data allows.
EclatOptions splitEverything(const SetConfig& config = kConfigs[0]) {
  EclatOptions options;
  options.form = config.form;
  options.root = config.root;
  options.idCost = config.idCost;
  options.rootPairs = config.rootPairs;
  options.tasks.eager = true;
  return options;
}

MineParams paramsOf(std::int64_t minSupport, int threads, Target target = Target::all,
                    int minSize = 1, int maxSize = 0) {
  MineParams params;
  params.minSupport = minSupport;
  params.threads = threads;
  params.target = target;
  params.minSize = minSize;
  params.maxSize = maxSize;
  return params;
}

FrequentItemsets mineWith(const EclatData& data, const MineParams& params,
                          const EclatOptions& options, EclatTrace* trace = nullptr) {
  CollectingReceiver receiver;
  data.mine(params, receiver, options, trace);
  EXPECT_TRUE(receiver.allClosed());
  return receiver.result();
}

// The oracle's itemsets kept by `keep(items, support, level)`, levels as the
// result of a design gives them (empty levels dropped from the end only).
template <class Keep>
FrequentItemsets filtered(const FrequentItemsets& all, Keep keep) {
  FrequentItemsets result;
  for (std::size_t k = 0; k < all.levels.size(); ++k) {
    FrequentLevel level;
    level.size = static_cast<int>(k + 1);
    for (std::size_t i = 0; i < all.levels[k].count(); ++i) {
      if (keep(all.levels[k].itemset(i), all.levels[k].supports[i], k)) {
        level.add(all.levels[k].itemset(i), all.levels[k].supports[i]);
      }
    }
    result.levels.push_back(std::move(level));
  }
  while (!result.levels.empty() && result.levels.back().count() == 0) result.levels.pop_back();
  return result;
}

// Closed: no superset of the same support; maximal: no frequent superset.
// Looking one item larger suffices for both (supports fall monotonically).
FrequentItemsets targetOf(const FrequentItemsets& all, Target target) {
  if (target == Target::all) return all;
  std::set<std::vector<int>> notIt;
  for (std::size_t k = 1; k < all.levels.size(); ++k) {
    std::map<std::vector<int>, std::int64_t> smaller;
    for (std::size_t i = 0; i < all.levels[k - 1].count(); ++i) {
      const auto items = all.levels[k - 1].itemset(i);
      smaller[{items.begin(), items.end()}] = all.levels[k - 1].supports[i];
    }
    for (std::size_t i = 0; i < all.levels[k].count(); ++i) {
      const auto items = all.levels[k].itemset(i);
      for (std::size_t drop = 0; drop < items.size(); ++drop) {
        std::vector<int> subset;
        for (std::size_t j = 0; j < items.size(); ++j)
          if (j != drop) subset.push_back(items[j]);
        if (target == Target::maximal || smaller.at(subset) == all.levels[k].supports[i])
          notIt.insert(subset);
      }
    }
  }
  return filtered(all, [&](std::span<const int> items, std::int64_t, std::size_t) {
    return notIt.count({items.begin(), items.end()}) == 0;
  });
}

FrequentItemsets sizesOf(const FrequentItemsets& all, int minSize, int maxSize) {
  return filtered(all, [&](std::span<const int>, std::int64_t, std::size_t k) {
    const int size = static_cast<int>(k + 1);
    return size >= minSize && (maxSize == 0 || size <= maxSize);
  });
}

// Rows of up to `maxRow` items drawn from [0, numItems), item i kept with
// probability falling from `dense` to `sparse`, and `repeats` copies of a few
// long rows so that perfect extensions are everywhere.
Rows randomRows(std::mt19937& rng, int numRows, int numItems, std::size_t maxRow, double dense,
                double sparse) {
  Rows rows(static_cast<std::size_t>(numRows));
  for (std::vector<int>& row : rows) {
    for (int item = 0; item < numItems && row.size() < maxRow; ++item) {
      const double p = dense + (sparse - dense) * item / std::max(1, numItems - 1);
      if (std::bernoulli_distribution(p)(rng)) row.push_back(item);
    }
    std::shuffle(row.begin(), row.end(), rng);
  }
  return rows;
}

struct DataCase {
  const char* name;
  Rows rows;
  int numItems;
  std::vector<std::int64_t> supports;
};

std::vector<DataCase> dataCases() {
  std::vector<DataCase> cases;
  std::mt19937 rng(20240611u);
  // Dense, bitsets of three words, deep diffsets.
  cases.push_back({"dense 12 items x 140 rows",
                   randomRows(rng, 140, 12, 12, 0.9, 0.4),
                   12,
                   {1, 20, 45, 70, 110}});
  // Items numbered above 64 and 128 among many infrequent ones.
  {
    Rows rows = randomRows(rng, 150, 200, 5, 0.05, 0.02);
    for (std::size_t r = 0; r < rows.size(); r += 2) rows[r].insert(rows[r].end(), {70, 130, 199});
    for (std::size_t r = 0; r < rows.size(); r += 3) rows[r].insert(rows[r].end(), {64, 128, 5});
    cases.push_back({"wide 200 items x 150 rows", rows, 200, {2, 5, 12, 40}});
  }
  // Duplicate rows: a few patterns of up to 11 items repeated, so that most
  // itemsets come from perfect extensions.
  {
    Rows rows;
    const Rows patterns{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                        {1, 2, 3, 4, 5, 6, 7, 90, 91},
                        {1, 2, 3, 40, 41, 42, 90, 91, 150, 151},
                        {2, 3, 4, 5, 150, 151, 152}};
    for (int r = 0; r < 160; ++r) rows.push_back(patterns[static_cast<std::size_t>(r % 7 % 4)]);
    rows.push_back({1});
    cases.push_back({"duplicate rows", rows, 153, {1, 23, 46, 70, 115, 161}});
  }
  // Every row the same: everything is a perfect extension of the root.
  cases.push_back(
      {"identical rows", Rows(131, std::vector<int>{3, 65, 66, 129, 130}), 131, {1, 131, 132}});
  return cases;
}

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

// The rule weighs the work of each form (eclat_sets.h) with ids at 8 words;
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

// ---------------------------------------------------------------------------
// The output's parts.

// Keeps every part's itemsets, items in the order delivered, and the parts
// in their output order; notes any misuse of a part.
class RecordingReceiver : public ItemsetReceiver {
 public:
  struct Record : Part {
    RecordingReceiver* owner = nullptr;
    std::vector<std::pair<std::vector<int>, std::int64_t>> itemsets;
    bool closed = false;
    bool split = false;  // made by split(), not the first part
    void add(std::span<const int> items, std::int64_t support) override {
      if (closed) owner->misuse_ = true;
      if (split && owner->throwInSplitParts_) throw std::bad_alloc();
      itemsets.emplace_back(std::vector<int>(items.begin(), items.end()), support);
      if (owner->stopAfter_ > 0 && owner->added_.fetch_add(1) + 1 >= owner->stopAfter_)
        owner->requestStop();
    }
  };

  explicit RecordingReceiver(bool throwInSplitParts = false, std::uint64_t stopAfter = 0)
      : throwInSplitParts_(throwInSplitParts), stopAfter_(stopAfter) {
    parts_.push_back(std::make_unique<Record>());
    parts_.back()->owner = this;
  }
  Part& first() override { return *parts_.front(); }
  std::vector<Part*> split(Part& at, std::size_t n) override {
    const std::lock_guard lock(mutex_);
    auto it = parts_.begin();
    while (it != parts_.end() && it->get() != &at) ++it;
    if (it == parts_.end() || (*it)->closed) misuse_ = true;
    std::vector<Part*> made;
    ++it;
    for (std::size_t i = 0; i < n; ++i) {
      auto record = std::make_unique<Record>();
      record->owner = this;
      record->split = true;
      made.push_back(record.get());
      it = std::next(parts_.insert(it, std::move(record)));
    }
    return made;
  }
  void close(Part& part) override {
    const std::lock_guard lock(mutex_);
    auto& record = static_cast<Record&>(part);
    if (record.closed) misuse_ = true;
    record.closed = true;
  }

  std::vector<std::pair<std::vector<int>, std::int64_t>> sequence() const {
    std::vector<std::pair<std::vector<int>, std::int64_t>> all;
    for (const auto& part : parts_)
      all.insert(all.end(), part->itemsets.begin(), part->itemsets.end());
    return all;
  }
  bool allClosed() const {
    for (const auto& part : parts_)
      if (!part->closed) return false;
    return true;
  }
  bool misused() const { return misuse_; }
  std::size_t parts() const { return parts_.size(); }

 private:
  std::mutex mutex_;
  std::list<std::unique_ptr<Record>> parts_;
  bool throwInSplitParts_ = false;
  std::uint64_t stopAfter_ = 0;
  std::atomic<std::uint64_t> added_{0};
  std::atomic<bool> misuse_{false};
};

TEST(Eclat, PartsInOrderHoldTheSameSequenceForAnyThreadCount) {
  for (const DataCase& c : dataCases()) {
    const EclatData data(TransactionList::fromRows(c.rows, c.numItems));
    for (Target target : {Target::all, Target::closed, Target::maximal}) {
      for (const SetConfig& config : kConfigs) {
        SCOPED_TRACE(std::string(c.name) + ", " + config.name + ", target " +
                     std::to_string(static_cast<int>(target)));
        const MineParams params = paramsOf(c.supports[1], 1, target);
        RecordingReceiver one;
        data.mine(params, one, splitEverything(config));
        EXPECT_EQ(one.parts(), 1u) << "one thread needs no parts";
        const auto expected = one.sequence();
        // The sequence holds the oracle's itemsets, each once.
        std::set<std::vector<int>> seen;
        for (const auto& [items, support] : expected)
          EXPECT_TRUE(seen.insert(items).second) << showItemset(items) << " twice";
        for (int threads : {2, 3}) {
          MineParams many = params;
          many.threads = threads;
          RecordingReceiver receiver;
          EclatTrace trace;
          data.mine(many, receiver, splitEverything(config), &trace);
          EXPECT_TRUE(receiver.allClosed());
          EXPECT_FALSE(receiver.misused());
          EXPECT_EQ(receiver.sequence(), expected) << threads << " threads";
          if (target == Target::all && expected.size() > 50) {
            EXPECT_GT(trace.tasks, 0u);
            EXPECT_GT(receiver.parts(), 2u);
          }
          // One thread walks alone for a few nodes, then hands every open
          // loop's rest to the others at once (deep loops first), and those
          // hand out work only when a thread is idle.
          for (std::uint64_t nodes : {1, 2, 5, 13, 40}) {
            EclatOptions lazy = splitEverything(config);
            lazy.tasks.eager = false;
            lazy.tasks.serialNodes = nodes;
            RecordingReceiver handedOver;
            data.mine(many, handedOver, lazy);
            EXPECT_TRUE(handedOver.allClosed());
            EXPECT_FALSE(handedOver.misused());
            EXPECT_EQ(handedOver.sequence(), expected)
                << threads << " threads, hand-over after " << nodes << " nodes";
          }
        }
      }
    }
  }
}

// Items of an itemset go out in the search's order: the prefix in ascending
// support (ties by item number), then its perfect extensions. Here item 9 is
// the rarest, and 1 is in every row of 9: a perfect extension of {9}.
TEST(Eclat, ItemsGoOutInSearchOrder) {
  const Rows rows{{1, 9}, {1, 5, 9}, {1, 5}, {1, 5}, {5}};
  const EclatData data(TransactionList::fromRows(rows, 10));
  RecordingReceiver receiver;
  data.mine(paramsOf(1, 1), receiver);
  const std::vector<std::pair<std::vector<int>, std::int64_t>> expected{
      {{9}, 2}, {{9, 1}, 2}, {{9, 5}, 1}, {{9, 5, 1}, 1}, {{1}, 4}, {{1, 5}, 3}, {{5}, 4}};
  EXPECT_EQ(receiver.sequence(), expected);
}

// A requested stop ends the walk early with every part closed, both where
// the itemsets come from one node's perfect extensions (2^40 of them) and
// where they come from many nodes.
TEST(Eclat, StopRequestEndsEarlyWithEveryPartClosed) {
  std::vector<int> forty;
  for (int item = 0; item < 40; ++item) forty.push_back(item);
  std::mt19937 rng(7);
  const Rows oneNode(20, forty);
  const Rows manyNodes = randomRows(rng, 300, 60, 60, 0.95, 0.85);
  for (const Rows* rows : {&oneNode, &manyNodes}) {
    const EclatData data(TransactionList::fromRows(*rows, 60));
    for (int threads : {1, 2, 3}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      RecordingReceiver receiver(false, 1000);
      data.mine(paramsOf(10, threads), receiver, splitEverything());
      EXPECT_TRUE(receiver.stopRequested());
      EXPECT_TRUE(receiver.allClosed());
      EXPECT_FALSE(receiver.misused());
      EXPECT_LT(receiver.sequence().size(), 1000u + 3 * 20000u);
    }
  }
}

// std::bad_alloc thrown while a task delivers reaches the caller as that
// exception, every part closed (an exception leaving a task would end the
// program in std::terminate).
TEST(Eclat, BadAllocInATaskReachesTheCaller) {
  const std::vector<DataCase> cases = dataCases();
  const EclatData data(TransactionList::fromRows(cases[0].rows, cases[0].numItems));
  for (int threads : {2, 3}) {
    for (Target target : {Target::all, Target::closed, Target::maximal}) {
      RecordingReceiver receiver(true);
      EXPECT_THROW(data.mine(paramsOf(20, threads, target), receiver, splitEverything()),
                   std::bad_alloc);
      EXPECT_TRUE(receiver.allClosed());
      EXPECT_GT(receiver.parts(), 1u);
    }
  }
}

TEST(Eclat, RegisteredWithTargetsAndNotDistributable) {
  const Design* design = findDesign("eclat");
  ASSERT_NE(design, nullptr);
  EXPECT_TRUE(design->targets);
  EXPECT_FALSE(design->distributable);
  const TransactionList list = TransactionList::fromRows({{0, 1}, {0, 1}, {1}}, 2);
  const std::unique_ptr<Miner> miner = design->prepare(list, 1);
  CountingReceiver counts;
  miner->mine(paramsOf(2, 1), counts);
  EXPECT_EQ(counts.countsBySize(), (std::vector<std::uint64_t>{2, 1}));
  EXPECT_NE(miner->choices().find("root"), std::string::npos) << miner->choices();
  const CountSum sum = [](std::span<std::int64_t>) {};
  MineParams withSum = paramsOf(1, 1);
  withSum.sum = &sum;
  EXPECT_THROW(miner->mine(withSum, counts), std::invalid_argument);
}

}  // namespace

// ---------------------------------------------------------------------------
// What "auto" stands for.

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
