// The sweep: which configurations run, in which order, into which receiver,
// that its times are the mining's, and that a result differing from the
// first stops it with the difference named, while a design that throws is
// left out and the others go on. Fake designs record every call, so the
// order and the verification are seen directly.
#include "compare/sweep.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "mining/collect.h"
#include "mining/counting_receiver.h"
#include "mining/designs/level_delivery.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::compare;

namespace {

// What the fake designs were asked to do, in order: "name/threads".
std::vector<std::string> calls;
// Per call: whether the design mined into the fingerprinting receiver (the
// timed runs' and warm-ups') or a collecting one (naming a difference).
std::vector<char> fingerprinted;
// The fake "wrong" design returns a different result from this call of its
// own on (1-based), or on this call alone.
int wrongOnCall = 0;
bool wrongOnlyOnce = false;
// Counts calls across warm-ups and all thread counts. It is incremented before the comparison, so
// a wrongOnCall of 0 never matches and the design stays correct.
int wrongCalls = 0;

// A fixed result of four itemsets: {0}, {1} and {2} with supports 3, 3 and 2, and {0 1} with
// support 3. The fakes return it without reading the transactions, since the sweep is tested on
// whether results agree, not on mining.
FrequentItemsets goodResult() {
  FrequentItemsets result;
  result.levels.resize(2);
  result.levels[0].size = 1;
  result.levels[0].add(std::vector<int>{0}, 3);
  result.levels[0].add(std::vector<int>{1}, 3);
  result.levels[0].add(std::vector<int>{2}, 2);
  result.levels[1].size = 2;
  result.levels[1].add(std::vector<int>{0, 1}, 3);
  return result;
}

// A fake design: `mine` records the call and returns the result to deliver.
template <FrequentItemsets (*Mine)(int threads)>
class FakeMiner : public Miner {
 public:
  std::size_t bytes() const override { return 0; }
  void mine(const MineParams& params, ItemsetReceiver& out) override {
    fingerprinted.push_back(dynamic_cast<CountingReceiver*>(&out) != nullptr);
    deliverLevels(Mine(params.threads), params, out);
  }
};

// Each instantiation is a plain function whose address fits the last field of Design. Such a
// pointer carries no state, so the behaviour is chosen by the template argument and the fakes
// record their calls in globals.
template <FrequentItemsets (*Mine)(int threads)>
std::unique_ptr<Miner> prepare(const TransactionList&, int) {
  return std::make_unique<FakeMiner<Mine>>();
}

// Tag changes only the recorded name, which keeps the two correct designs apart in the call list.
template <int Tag>
FrequentItemsets mineGood(int threads) {
  calls.push_back((Tag == 0 ? "serial/" : "good/") + std::to_string(threads));
  return goodResult();
}

FrequentItemsets mineThrows(int threads) {
  // Recorded before the throw, so that failed attempts can be counted too.
  calls.push_back("stub/" + std::to_string(threads));
  throw std::logic_error("not built yet");
}

FrequentItemsets mineWrong(int threads) {
  calls.push_back("wrong/" + std::to_string(threads));
  FrequentItemsets result = goodResult();
  ++wrongCalls;
  if (wrongOnCall > 0 && (wrongOnlyOnce ? wrongCalls == wrongOnCall : wrongCalls >= wrongOnCall)) {
    result.levels[1].supports[0] = 2;
  }
  return result;
}

const Design kSerial{"serial", "", false, false, prepare<mineGood<0>>};
const Design kGood{"good", "", false, false, prepare<mineGood<1>>};
const Design kStub{"stub", "", false, false, prepare<mineThrows>};
const Design kWrong{"wrong", "", false, false, prepare<mineWrong>};

class Sweep : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    fingerprinted.clear();
    wrongCalls = 0;
    wrongOnCall = 0;
    wrongOnlyOnce = false;
  }
  TransactionList data = TransactionList::fromRows({{0, 1, 2}, {0, 1}, {0, 1, 2}});
};

TEST_F(Sweep, SerialRunsOnOneThreadOnlyAndEveryOtherDesignAtEachCount) {
  // The plan lists designs, thread counts and timed repetitions. One thread is not among the
  // counts, yet serial still gets its single configuration on 1 thread.
  const SweepPlan plan{{&kSerial, &kGood}, {2, 3}, 1};
  const std::vector<Configuration> list = configurations(plan);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].design, &kSerial);
  EXPECT_EQ(list[0].threads, 1);
  EXPECT_EQ(list[1].design, &kGood);
  EXPECT_EQ(list[1].threads, 2);
  EXPECT_EQ(list[2].threads, 3);
}

TEST_F(Sweep, OrderIsWarmUpsThenRoundRobin) {
  // Three configurations with two repetitions give 3 * (1 + 2) = 9 steps, where repetition 0 is
  // the warm-up. Each round visits all configurations before the next begins.
  const std::vector<RunStep> order = runOrder(3, 2);
  std::vector<std::pair<std::size_t, int>> seen;
  for (const RunStep& step : order) seen.emplace_back(step.configuration, step.repetition);
  const std::vector<std::pair<std::size_t, int>> expected = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1},
                                                             {2, 1}, {0, 2}, {1, 2}, {2, 2}};
  EXPECT_EQ(seen, expected);
}

TEST_F(Sweep, RunsInterleavedAndKeepsOnlyTimedRuns) {
  const SweepPlan plan{{&kSerial, &kGood}, {1, 2}, 2};
  std::vector<int> progressRepetitions;
  SweepHooks hooks;
  hooks.progress = [&](std::size_t done, std::size_t total, const Configuration&, int repetition) {
    EXPECT_EQ(done, progressRepetitions.size());
    EXPECT_EQ(total, 9u);
    progressRepetitions.push_back(repetition);
  };
  const SweepResult result = runSweep(data, 2, plan, hooks);
  EXPECT_EQ(result.mismatch, "");
  const std::vector<std::string> expected = {"serial/1", "good/1", "good/2",  //
                                             "serial/1", "good/1", "good/2",  //
                                             "serial/1", "good/1", "good/2"};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(progressRepetitions, (std::vector<int>{0, 0, 0, 1, 1, 1, 2, 2, 2}));
  ASSERT_EQ(result.runs.size(), 6u);
  for (std::size_t i = 0; i < result.runs.size(); ++i) {
    EXPECT_EQ(result.runs[i].configuration, i % 3);
    EXPECT_EQ(result.runs[i].repetition, static_cast<int>(i / 3) + 1);
    EXPECT_EQ(result.runs[i].itemsets, 4u);
  }
  EXPECT_EQ(result.itemsets, 4u);
  // Every run, warm-ups too, mined into the receiver whose cost does not
  // depend on the thread count; none kept its itemsets.
  EXPECT_EQ(fingerprinted, std::vector<char>(9, 1));
  CountingReceiver good;
  deliverLevels(goodResult(), MineParams{}, good);
  EXPECT_EQ(result.hash, good.fingerprint());
}

// Sleeps in preparing and in mining, so that the times say which is which.
FrequentItemsets mineSlowly(int threads) {
  calls.push_back("slow/" + std::to_string(threads));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  return goodResult();
}

std::unique_ptr<Miner> prepareSlowly(const TransactionList& data, int threads) {
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  return prepare<mineSlowly>(data, threads);
}

const Design kSlow{"slow", "", false, false, prepareSlowly};

// A timer that gave 0, milliseconds for seconds, or the layout and mining
// together would fail here. A sleep may overrun, never fall short.
TEST_F(Sweep, TimesAreTheMiningsAndTheLayoutsInSeconds) {
  const SweepResult result = runSweep(data, 2, SweepPlan{{&kSlow}, {1}, 2});
  EXPECT_EQ(result.mismatch, "");
  ASSERT_EQ(result.runs.size(), 2u);
  for (const RunRecord& run : result.runs) {
    EXPECT_GE(run.layoutSeconds, 0.150);
    EXPECT_GE(run.miningSeconds, 0.030);
    // The mining's 30 ms are far from the layout's 150: the layout is not in it.
    EXPECT_LT(run.miningSeconds, 0.150);
    EXPECT_LT(run.layoutSeconds, 60.0);
  }
}

TEST_F(Sweep, DifferentResultStopsWithTheRunAndTheItemsetNamed) {
  // The third call of the wrong design is its first timed run on 1 thread.
  wrongOnCall = 3;
  const SweepPlan plan{{&kSerial, &kWrong}, {1, 2}, 3};
  const SweepResult result = runSweep(data, 2, plan);
  EXPECT_EQ(result.mismatch,
            "wrong, 1 thread, repetition 1: 4 itemsets where serial, 1 thread, warm-up run found "
            "4; the first difference: 2-itemset {0 1} has support 2 instead of 3");
  // Stopped at once: after the wrong run only the two mined again, untimed,
  // into receivers that keep the itemsets, to name the difference.
  EXPECT_EQ(calls, (std::vector<std::string>{"serial/1", "wrong/1", "wrong/2", "serial/1",
                                             "wrong/1", "serial/1", "wrong/1"}));
  EXPECT_EQ(fingerprinted, (std::vector<char>{1, 1, 1, 1, 1, 0, 0}));
  EXPECT_EQ(result.runs.size(), 1u);
}

TEST_F(Sweep, ADifferenceIsNamedWithTheInputsItemNames) {
  wrongOnCall = 1;
  const ItemLabels labels = ItemLabels::names({"milk", "bread", "jam"});
  const SweepResult result = runSweep(data, 2, SweepPlan{{&kSerial, &kWrong}, {1}, 1, &labels});
  EXPECT_NE(result.mismatch.find("2-itemset {milk bread} has support 2 instead of 3"),
            std::string::npos)
      << result.mismatch;
}

// A wrong result that a second mining does not repeat (a race, say) still
// stops the sweep: the counts and fingerprints differed.
TEST_F(Sweep, ADifferenceThatComesAndGoesIsStillAFailure) {
  wrongOnCall = 3;
  wrongOnlyOnce = true;
  const SweepResult result = runSweep(data, 2, SweepPlan{{&kSerial, &kWrong}, {1, 2}, 3});
  EXPECT_EQ(result.mismatch,
            "wrong, 1 thread, repetition 1: 4 itemsets where serial, 1 thread, warm-up run found "
            "4; mined again, both found the same itemsets: the difference comes and goes (a "
            "race?)");
  EXPECT_EQ(result.runs.size(), 1u);
}

TEST_F(Sweep, DifferenceInTheWarmUpIsCaughtToo) {
  wrongOnCall = 1;
  const SweepResult result = runSweep(data, 2, SweepPlan{{&kSerial, &kWrong}, {1}, 1});
  EXPECT_NE(result.mismatch.find("wrong, 1 thread, warm-up run"), std::string::npos)
      << result.mismatch;
  EXPECT_NE(result.mismatch.find("{0 1} has support 2 instead of 3"), std::string::npos)
      << result.mismatch;
  EXPECT_TRUE(result.runs.empty());
}

TEST_F(Sweep, ThrowingDesignIsLeftOutAndTheOthersGoOn) {
  std::vector<std::string> failures;
  SweepHooks hooks;
  hooks.failure = [&](const Configuration& configuration, const std::string& why) {
    failures.push_back(describe(configuration) + ": " + why);
  };
  const SweepResult result = runSweep(data, 2, SweepPlan{{&kStub, &kGood}, {1, 2}, 2}, hooks);
  // A design that throws is a failure, not a mismatch, so this text stays empty.
  EXPECT_EQ(result.mismatch, "");
  EXPECT_EQ(failures, (std::vector<std::string>{"stub, 1 thread: not built yet",
                                                "stub, 2 threads: not built yet"}));
  // The entries run parallel to the configurations, and an empty string means that the
  // configuration did not fail.
  EXPECT_EQ(result.failures, (std::vector<std::string>{"not built yet", "not built yet", "", ""}));
  // The stub was tried once per thread count, never again.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "stub/1"), 1);
  // One warm-up and two timed repetitions.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "good/2"), 3);
  ASSERT_EQ(result.runs.size(), 4u);
  // Indices 0 and 1 are the stub on 1 and 2 threads. They keep their places after failing, so the
  // good design still has indices 2 and 3.
  for (const RunRecord& run : result.runs) EXPECT_GE(run.configuration, 2u);
  // The first successful run is the reference.
  EXPECT_TRUE(result.haveReference);
  EXPECT_EQ(result.itemsets, 4u);
}

struct DifferenceCase {
  const char* name;
  FrequentItemsets actual;
  const char* expected;
};

// Each case changes a copy of the good result in one place, so exactly one itemset can be named.
TEST(FirstDifference, NamesTheFirstItemsetThatDiffers) {
  const FrequentItemsets good = goodResult();
  FrequentItemsets missingTop = good;
  missingTop.levels.pop_back();
  FrequentItemsets extraTop = good;
  extraTop.levels[1].add(std::vector<int>{1, 2}, 2);
  FrequentItemsets missingMiddle = good;
  // The braces hold the itemset size, the items and the supports. Where {1} was expected the
  // comparison meets {2}, and it must report {1} as missing rather than {2} as extra.
  missingMiddle.levels[0] = FrequentLevel{1, {0, 2}, {3, 2}};
  FrequentItemsets extraFirst = good;
  extraFirst.levels[0] = FrequentLevel{1, {0, 1, 2, 3}, {3, 3, 2, 2}};
  FrequentItemsets wrongSupport = good;
  wrongSupport.levels[0].supports[2] = 5;
  const std::vector<DifferenceCase> cases = {
      {"top level missing", missingTop, "2-itemset {0 1} is missing"},
      {"extra top itemset", extraTop, "2-itemset {1 2} is extra"},
      {"middle itemset missing", missingMiddle, "1-itemset {1} is missing"},
      {"extra at the end", extraFirst, "1-itemset {3} is extra"},
      {"wrong support", wrongSupport, "1-itemset {2} has support 5 instead of 2"},
  };
  for (const DifferenceCase& c : cases) {
    // The reference comes first: swapping the arguments would turn missing into extra and exchange
    // the two supports.
    EXPECT_EQ(firstDifference(good, c.actual), c.expected) << c.name;
  }
}

}  // namespace
