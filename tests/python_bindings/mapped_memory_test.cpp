// The memory the flat arrays live in: PodBuffer keeps its values through
// every growth, AnonymousMapping's mappings come back from the cache once
// done with, and MappingCache picks, keeps and evicts as it says.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "anonymous_mapping.h"
#include "mapping_cache.h"
#include "pod_buffer.h"

using namespace apriori::python;

namespace {

// A mapping of `bytes`, its first byte set to `tag` (so that it is in use).
MappingCache::Mapping mapped(std::size_t bytes, unsigned char tag) {
  void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  EXPECT_NE(base, MAP_FAILED);
  static_cast<unsigned char*>(base)[0] = tag;
  return {base, bytes};
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Unmaps what the process's cache kept from earlier tests, so that the next
// mapping is a fresh one.
void drainSharedCache() {
  for (auto m = MappingCache::shared().take(0, true); m.base != nullptr;
       m = MappingCache::shared().take(0, true)) {
    munmap(m.base, m.bytes);
  }
}

TEST(PodBuffer, KeepsEveryValueThroughGrowthFromNothingToTensOfMegabytes) {
  PodBuffer<std::int64_t> buffer;
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.data(), nullptr);
  const std::size_t n = 5'000'000;  // 40 MB: several growths, huge pages
  for (std::size_t i = 0; i < n; ++i) buffer.pushBack(static_cast<std::int64_t>(i * 3));
  ASSERT_EQ(buffer.size(), n);
  for (std::size_t i = 0; i < n; i += 997) ASSERT_EQ(buffer[i], static_cast<std::int64_t>(i * 3));
  EXPECT_EQ(buffer[n - 1], static_cast<std::int64_t>((n - 1) * 3));
  buffer.shrinkToFit();
  EXPECT_EQ(buffer.size(), n);
  EXPECT_EQ(buffer[n - 1], static_cast<std::int64_t>((n - 1) * 3));
}

TEST(PodBuffer, SmallArraysStayOnTheHeapAndLargeOnesMoveIntoAMapping) {
  // A buffer that may hold a whole result leaves the heap past kOnHeap; one
  // of many parts stays there longer.
  for (const auto fit : {AnonymousMapping::Fit::largest, AnonymousMapping::Fit::smallest}) {
    PodBuffer<std::int32_t> buffer(fit);
    const std::size_t limit = fit == AnonymousMapping::Fit::largest
                                  ? PodBuffer<std::int32_t>::kOnHeap
                                  : PodBuffer<std::int32_t>::kPartOnHeap;
    const std::size_t onHeap = limit / sizeof(std::int32_t) / 2;
    for (std::size_t i = 0; i < onHeap; ++i) buffer.pushBack(static_cast<std::int32_t>(i));
    EXPECT_FALSE(buffer.mapped());
    for (std::size_t i = onHeap; i < 4 * onHeap; ++i) buffer.pushBack(static_cast<std::int32_t>(i));
    EXPECT_TRUE(buffer.mapped());
    for (std::size_t i = 0; i < 4 * onHeap; i += 101)
      ASSERT_EQ(buffer[i], static_cast<std::int32_t>(i));
  }
}

TEST(PodBuffer, ExtendLeavesRoomForTheSlackAndMovesHandTheMemoryOver) {
  PodBuffer<std::int32_t> buffer;
  for (int round = 0; round < 100000; ++round) {
    std::int32_t* at = buffer.extend(3, 16);
    // The slack past the three values is writable (ASan and a fault would say).
    for (int i = 0; i < 19; ++i) at[i] = round;
  }
  ASSERT_EQ(buffer.size(), 300000u);
  EXPECT_EQ(buffer[299999], 99999);
  const std::int32_t* data = buffer.data();
  PodBuffer<std::int32_t> moved(std::move(buffer));
  EXPECT_EQ(moved.data(), data);
  EXPECT_EQ(moved.size(), 300000u);
  EXPECT_TRUE(buffer.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
  PodBuffer<std::int32_t> assigned;
  assigned.pushBack(1);
  assigned = std::move(moved);
  EXPECT_EQ(assigned.data(), data);
  EXPECT_EQ(assigned[0], 0);
}

TEST(PodBuffer, ReserveGivesExactlyWhatWasAskedForWithoutGrowingAgain) {
  PodBuffer<std::int64_t> buffer;
  buffer.reserve(1'500'000);
  std::int64_t* at = buffer.extend(1'500'000);
  std::iota(at, at + 1'500'000, 0);
  EXPECT_EQ(buffer.data(), at);
  EXPECT_EQ(buffer[1'499'999], 1'499'999);
}

TEST(AnonymousMapping, ALargeMappingDoneWithComesBackFromTheCache) {
  drainSharedCache();
  void* first = nullptr;
  {
    AnonymousMapping mapping;
    mapping.reserve(20 * kMiB);
    first = mapping.data();
    std::memset(first, 1, 20 * kMiB);
  }
  AnonymousMapping again;
  again.reserve(4 * kMiB);
  // The largest kept mapping, whole: the pages faulted in before.
  EXPECT_EQ(again.data(), first);
  EXPECT_GE(again.reserved(), 20 * kMiB);
  again.shrink(1024);  // kept whole: it goes back whole
  EXPECT_GE(again.reserved(), 20 * kMiB);
}

TEST(AnonymousMapping, GrowthKeepsTheContentsAndShrinkGivesTheTailBack) {
  drainSharedCache();
  AnonymousMapping mapping;
  mapping.reserve(100);
  auto* bytes = static_cast<unsigned char*>(mapping.data());
  for (int i = 0; i < 100; ++i) bytes[i] = static_cast<unsigned char>(i);
  mapping.reserve(64 * kMiB);
  EXPECT_GE(mapping.reserved(), 64 * kMiB);
  bytes = static_cast<unsigned char*>(mapping.data());
  for (int i = 0; i < 100; ++i) ASSERT_EQ(bytes[i], i);
  mapping.shrink(5000);
  EXPECT_LT(mapping.reserved(), 64 * kMiB);
  EXPECT_GE(mapping.reserved(), 5000u);
  EXPECT_EQ(bytes[99], 99);
  mapping.shrink(0);
  EXPECT_EQ(mapping.data(), nullptr);
  EXPECT_EQ(mapping.reserved(), 0u);
}

TEST(MappingCache, TakesTheSmallestThatFitsOrTheLargest) {
  MappingCache cache(100 * kMiB, 8);
  const auto small = mapped(kMiB, 1);
  const auto middle = mapped(4 * kMiB, 2);
  const auto large = mapped(9 * kMiB, 3);
  for (const auto& m : {middle, large, small}) ASSERT_TRUE(cache.offer(m));
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.bytes(), 14 * kMiB);
  EXPECT_EQ(cache.take(2 * kMiB, false).base, middle.base);
  EXPECT_EQ(cache.take(1, true).base, large.base);
  EXPECT_EQ(cache.take(2 * kMiB, false).base, nullptr);  // only the small one is left
  EXPECT_EQ(cache.take(kMiB, false).base, small.base);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.bytes(), 0u);
  for (const auto& m : {small, middle, large}) munmap(m.base, m.bytes);
}

TEST(MappingCache, EvictsTheOldestBeyondItsBytesOrItsCount) {
  MappingCache bytesBound(10 * kMiB, 8);
  const auto a = mapped(4 * kMiB, 1);
  const auto b = mapped(4 * kMiB, 2);
  const auto c = mapped(4 * kMiB, 3);
  ASSERT_TRUE(bytesBound.offer(a));
  ASSERT_TRUE(bytesBound.offer(b));
  ASSERT_TRUE(bytesBound.offer(c));  // a goes (and is unmapped)
  EXPECT_EQ(bytesBound.bytes(), 8 * kMiB);
  EXPECT_EQ(bytesBound.take(1, false).base, b.base);
  EXPECT_EQ(bytesBound.take(1, false).base, c.base);
  EXPECT_EQ(bytesBound.take(1, false).base, nullptr);

  MappingCache countBound(100 * kMiB, 2);
  const auto d = mapped(kMiB, 4);
  const auto e = mapped(kMiB, 5);
  const auto f = mapped(kMiB, 6);
  for (const auto& m : {d, e, f}) ASSERT_TRUE(countBound.offer(m));
  EXPECT_EQ(countBound.size(), 2u);
  EXPECT_EQ(countBound.take(1, true).base == d.base, false);
  // Too large for the cache at all: left to the caller.
  MappingCache tiny(kMiB, 2);
  const auto g = mapped(2 * kMiB, 7);
  EXPECT_FALSE(tiny.offer(g));
  EXPECT_FALSE(tiny.offer({nullptr, 0}));
  for (const auto& m : {b, c, g}) munmap(m.base, m.bytes);
  // d was evicted (unmapped); e and f are unmapped by countBound's destructor.
}

TEST(MappingCache, AKeptMappingStillHoldsWhatWasWrittenOrZeros) {
  // MADV_FREE lets the kernel take the pages: either the old bytes or zeros
  // come back, never anything else, and the pages stay writable.
  MappingCache cache(100 * kMiB, 4);
  const auto m = mapped(8 * kMiB, 9);
  std::memset(m.base, 0x5A, m.bytes);
  ASSERT_TRUE(cache.offer(m));
  const auto back = cache.take(1, true);
  ASSERT_EQ(back.base, m.base);
  const auto* bytes = static_cast<const unsigned char*>(back.base);
  for (std::size_t i = 0; i < back.bytes; i += 4096) ASSERT_TRUE(bytes[i] == 0x5A || bytes[i] == 0);
  std::memset(back.base, 1, back.bytes);
  munmap(back.base, back.bytes);
}

}  // namespace
