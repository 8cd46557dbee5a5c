// The output of the eclat design across parts: the same sequence of itemsets
// for 1, 2 and 3 threads however the work is handed out, items in the
// search's order, a requested stop, an error inside a task, the registry's
// entry.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/item_labels.h"
#include "data/output_file.h"
#include "mining/collect.h"
#include "mining/designs/design.h"
#include "mining/designs/eclat/eclat.h"
#include "mining/thread_limit.h"
#include "results/itemset_writer.h"
#include "tests/mining/designs/eclat/eclat_test_support.h"
#include "tests/support/test_support.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::results;

namespace {

using namespace eclat_test;

// Keeps every part's itemsets, items in the order delivered, and the parts
// in their output order; notes any misuse of a part.
class RecordingReceiver : public ItemsetReceiver {
 public:
  struct Record final : Part {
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
          // One thread walks alone for a few nodes, then hands work out at
          // every node from wherever its walk is: parts cut after 1 to 40
          // nodes of the walk alone.
          for (std::uint64_t nodes : {1, 2, 5, 13, 40}) {
            EclatOptions lazy = splitEverything(config);
            lazy.tasks.eager = false;
            lazy.tasks.serialNodes = nodes;
            RecordingReceiver later;
            data.mine(many, later, lazy);
            EXPECT_TRUE(later.allClosed());
            EXPECT_FALSE(later.misused());
            EXPECT_EQ(later.sequence(), expected)
                << threads << " threads, handed out from node " << nodes << " on";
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

// Helper threads the system refuses (here an address-space limit with room
// for a few stacks or none) leave fewer helpers: the search ends with the
// bytes of one thread, in a child so that the limit stays there.
TEST(Eclat, HelpersTheSystemRefusesLeaveFewerThreadsAndTheSameItemsets) {
  if (test_support::kSanitized) GTEST_SKIP() << "a sanitizer build cannot run under a limit";
  std::mt19937 rng(5);
  const EclatData data(TransactionList::fromRows(randomRows(rng, 400, 40, 40, 0.9, 0.5), 40));
  const ItemLabels labels = ItemLabels::identity(40);
  // The text as a fingerprint of its bytes in order: memory stays small.
  const auto written = [&](int threads, const EclatOptions& options, EclatTrace* trace) {
    std::uint64_t hash = 1469598103934665603ull, bytes = 0;
    ItemsetWriter writer(
        labels, OutputFormat::text, 400,
        [&](std::string_view chunk) {
          for (unsigned char c : chunk) hash = (hash ^ c) * 1099511628211ull;
          bytes += chunk.size();
          return 0;
        },
        "a fingerprint");
    data.mine(paramsOf(100, threads), writer, options, trace);
    std::string error;
    if (!writer.finish(error)) return std::string("failed: ") + error;
    return std::to_string(hash) + " " + std::to_string(bytes);
  };
  const std::string expected = written(1, {}, nullptr);
  const auto mapped = [] {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("VmSize:", 0) == 0) return std::stoll(line.substr(7)) * 1024;
    return -1LL;
  };
  // Seven more stacks of 8 MB need 56 MB: at 16 and 32 MB of room some are refused.
  for (long long room : {16LL << 20, 32LL << 20}) {
    SCOPED_TRACE(std::to_string(room >> 20) + " MB of room");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const auto limit = static_cast<rlim_t>(mapped() + room);
      const rlimit both{limit, limit};
      if (setrlimit(RLIMIT_AS, &both) != 0) _exit(3);
      maxThreads();  // as the programs do: malloc arenas limited to what fits
      EclatTrace trace;
      try {
        if (written(8, {}, &trace) != expected) _exit(1);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "the search threw: %s\n", e.what());
        _exit(4);
      } catch (...) {
        _exit(4);
      }
      _exit(trace.threadsUsed < 8 ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: other bytes, 2: every helper made, 4: an exception";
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

// The figures after `lead` up to " s": one with four decimals per thread
// (a tenth of a millisecond: the threads' shares differ by a few per cent).
testing::AssertionResult figuresAfter(const std::string& choices, const std::string& lead,
                                      int threads) {
  const std::size_t at = choices.find(lead);
  if (at == std::string::npos) return testing::AssertionFailure() << "no \"" << lead << "\"";
  const std::size_t end = choices.find(" s", at + lead.size());
  if (end == std::string::npos) return testing::AssertionFailure() << "no end after " << lead;
  std::istringstream figures(choices.substr(at + lead.size(), end - at - lead.size()));
  int count = 0;
  for (std::string figure; figures >> figure; ++count) {
    const std::size_t dot = figure.find('.');
    if (dot == std::string::npos || dot == 0 || figure.size() != dot + 5 ||
        figure.find_first_not_of("0123456789.") != std::string::npos) {
      return testing::AssertionFailure() << "\"" << figure << "\" after " << lead;
    }
  }
  if (count != threads) return testing::AssertionFailure() << count << " figures after " << lead;
  return testing::AssertionSuccess();
}

// On several threads the report says how many took part: on a search too
// small to share, one and why; otherwise each thread's CPU time in the walk,
// one figure per thread, and with a file being replaced each one's time
// writing the recorded ranges. One thread has nothing to compare.
TEST(Eclat, ChoicesSayWhichThreadsTookPartAndEachOnesTimes) {
  const TransactionList tiny = TransactionList::fromRows({{0, 1}, {0, 1}, {1}}, 2);
  const std::unique_ptr<Miner> miner = findDesign("eclat")->prepare(tiny, 1);
  CountingReceiver counts;
  miner->mine(paramsOf(1, 1), counts);
  EXPECT_EQ(miner->choices().find("CPU"), std::string::npos) << miner->choices();
  EXPECT_EQ(miner->choices().find("used"), std::string::npos) << miner->choices();
  for (const int threads : {2, 3}) {
    miner->mine(paramsOf(1, threads), counts);
    EXPECT_TRUE(miner->choices().ends_with("; 1 thread used of " + std::to_string(threads) +
                                           ": too little work to share"))
        << miner->choices();
  }
  // Every thread there from the first node, and work for all (some 20 ms).
  std::mt19937 rng(5);
  const TransactionList list =
      TransactionList::fromRows(randomRows(rng, 400, 40, 40, 0.9, 0.5), 40);
  EclatOptions gathered;
  gathered.tasks.gather = true;
  const std::unique_ptr<Miner> shared = prepareEclatWith(list, gathered);
  test_support::TempDir dir;
  for (const int threads : {2, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    shared->mine(paramsOf(100, threads), counts);
    const std::string streamed = shared->choices();
    EXPECT_TRUE(figuresAfter(streamed, "; walking CPU by thread ", threads)) << streamed;
    EXPECT_TRUE(streamed.ends_with(" s")) << streamed;
    EXPECT_EQ(streamed.find("writing"), std::string::npos) << streamed;

    OutputFile file;
    std::string error;
    ASSERT_TRUE(file.open((dir / "out.txt").string(), error)) << error;
    ItemsetWriter writer(ItemLabels::identity(40), OutputFormat::text, 400, file);
    shared->mine(paramsOf(100, threads), writer);
    ASSERT_TRUE(writer.finish(error)) << error;
    const std::string recorded = shared->choices();
    EXPECT_TRUE(figuresAfter(recorded, "; walking CPU by thread ", threads)) << recorded;
    EXPECT_TRUE(figuresAfter(recorded, "; writing CPU by thread ", threads)) << recorded;
    EXPECT_NE(recorded.find("; output in two passes, "), std::string::npos) << recorded;
  }
}

}  // namespace
