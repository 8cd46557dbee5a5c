// PerfTimer's arithmetic over an injected counter, and the real counter.
#include "bench/perf_timer.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace apriori::bench;

namespace {

// The injected counter: the test sets the reading the timer will see next.
std::int64_t fakeReading = 0;
int rateReads = 0;
std::int64_t fakeCounter() { return fakeReading; }
std::int64_t fakeRate() {
  ++rateReads;
  return 1000;
}
std::int64_t nanosecondRate() { return 1'000'000'000; }

TEST(PerfTimer, StartsAtZeroAndReadsTheRateOnce) {
  rateReads = 0;
  PerfTimer timer(&fakeCounter, &fakeRate);
  EXPECT_EQ(timer.startCount(), 0);
  EXPECT_EQ(timer.stopCount(), 0);
  EXPECT_EQ(timer.frequency(), 1000);
  fakeReading = 10;
  timer.start();
  fakeReading = 20;
  timer.elapsed();
  EXPECT_EQ(rateReads, 1);
}

TEST(PerfTimer, QuarterSecondFromTicks) {
  PerfTimer timer(&fakeCounter, &fakeRate);
  fakeReading = 500;
  timer.start();
  fakeReading = 750;
  EXPECT_EQ(timer.elapsed(), 0.25);
  EXPECT_EQ(timer.startCount(), 500);
  EXPECT_EQ(timer.stopCount(), 750);
}

TEST(PerfTimer, EveryElapsedMeasuresFromTheSameStart) {
  PerfTimer timer(&fakeCounter, &fakeRate);
  fakeReading = 500;
  timer.start();
  fakeReading = 750;
  const double first = timer.elapsed();
  fakeReading = 1500;
  const double second = timer.elapsed();
  EXPECT_EQ(first, 0.25);
  EXPECT_EQ(second, 1.0);
  EXPECT_EQ(timer.startCount(), 500);
  EXPECT_EQ(timer.stopCount(), 1500);
}

TEST(PerfTimer, ElapsedBeforeStartMeasuresFromZero) {
  PerfTimer timer(&fakeCounter, &fakeRate);
  fakeReading = 250;
  EXPECT_EQ(timer.elapsed(), 0.25);
  EXPECT_EQ(timer.startCount(), 0);
  EXPECT_EQ(timer.stopCount(), 250);
}

// Raw counts near 2^60 cannot be told apart once converted to double; the
// difference of one tick must survive because it is taken in integers first.
TEST(PerfTimer, LargeRawCountsKeepFullResolution) {
  PerfTimer timer(&fakeCounter, &nanosecondRate);
  fakeReading = std::int64_t{1} << 60;
  timer.start();
  fakeReading += 1;
  EXPECT_EQ(timer.elapsed(), 1e-9);
}

TEST(PerfTimer, RealCounterGivesSmallNonNegativeTimes) {
  PerfTimer timer;
  EXPECT_GT(timer.frequency(), 0);
  timer.start();
  const double first = timer.elapsed();
  const double second = timer.elapsed();
  EXPECT_GE(first, 0.0);
  EXPECT_GE(second, first);
  EXPECT_GE(timer.stopCount(), timer.startCount());
}

}  // namespace
