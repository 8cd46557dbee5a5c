// The itemset writer at offsets: ranges formatted on several threads into
// regions land where they were counted to go; a region that gets other
// bytes than counted (more or fewer), a room asked for before the streamed
// part was written, or a file that cannot take offsets fail the output,
// which leaves the older file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "data/item_labels.h"
#include "data/output_file.h"
#include "results/itemset_writer.h"
#include "tests/support/test_support.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::results;

namespace {

using Itemsets = std::vector<std::pair<std::vector<int>, std::int64_t>>;

// 40 ranges of itemsets, each a few hundred lines.
std::vector<Itemsets> rangesOfItemsets() {
  // Range r has 300 + 7 * r itemsets, from 300 up to 573, so the regions differ in length and a
  // wrong start cannot go unnoticed.
  std::vector<Itemsets> ranges(40);
  for (int r = 0; r < 40; ++r) {
    for (int i = 0; i < 300 + 7 * r; ++i) {
      // The three items come from separate spans, 0 to 6, 7 to 19 and 20 to 59, so each itemset is
      // ascending without repeats. Labels are needed up to item 59, and supports stay within 100
      // to 149, below the 150 transactions.
      ranges[static_cast<std::size_t>(r)].push_back({{r % 7, 7 + i % 13, 20 + r}, 100 + i % 50});
    }
  }
  return ranges;
}

// Counts the bytes of a range without formatting it, taking each itemset as a group of its own
// whose prefix is the whole itemset. The sum must equal what add() writes to the byte, since it
// sets both the start and the length of a region.
std::uint64_t bytesOf(const ItemsetSizer& sizer, const Itemsets& itemsets) {
  std::uint64_t bytes = 0;
  for (const auto& [items, support] : itemsets) {
    ItemsetGroup group;
    group.prefixItems = items.size();
    // Only the first item is asked about, and only if there is one: front() of an empty vector is
    // undefined.
    group.firstGuarded = !items.empty() && sizer.itemGuarded(items.front());
    for (int item : items) {
      group.prefixBytes += sizer.itemBytes(item);
      group.prefixQuoted += sizer.itemQuoted(item) ? 1 : 0;
    }
    group.support = support;
    bytes += sizer.groupBytes(group);
  }
  return bytes;
}

// A result of 1 in the tests means that only the target file is there, with no temporary file left
// beside it.
std::size_t entries(const std::filesystem::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

class ItemsetWriterOffsets : public testing::TestWithParam<OutputFormat> {
 protected:
  // Runs before each test, so a failed output can be recognised by this text still being in place.
  void SetUp() override { test_support::writeFile(path_, "the older result\n"); }
  test_support::TempDir dir_;
  // Built from dir_, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  const std::filesystem::path path_ = dir_ / "out.txt";
};

TEST_P(ItemsetWriterOffsets, RangesFromManyThreadsLandWhereTheyWereCounted) {
  const ItemLabels labels =
      ItemLabels::names({"milk", "whole milk", "a,b", "say \"hi\"", "=1", "caf\xc3\xa9", "x", "",
                         "size(L)", "@a", "-b", "+c", "q"});
  std::vector<std::string> more;
  for (int i = 0; i < 60; ++i) more.push_back("item" + std::to_string(i));
  std::vector<std::string> names;
  // The 13 awkward names come first and 60 plain ones follow, 73 labels in all, enough for item
  // 59.
  for (int i = 0; i < labels.size(); ++i) names.emplace_back(labels.label(i));
  names.insert(names.end(), more.begin(), more.end());
  const ItemLabels all = ItemLabels::names(names);
  const std::vector<Itemsets> ranges = rangesOfItemsets();

  // What one part writes alone: the expected file.
  std::string expected;
  {
    // The reference run streams the same itemsets in the same order through one part. Its block
    // ends before the real run, so its error string is separate from the one below.
    ItemsetWriter one(
        all, GetParam(), 150,
        [&expected](std::string_view bytes) {
          expected.append(bytes);
          return 0;
        },
        "memory");
    one.first().add(std::vector<int>{1, 2}, 149);
    for (const Itemsets& range : ranges)
      for (const auto& [items, support] : range) one.first().add(items, support);
    one.close(one.first());
    std::string error;
    ASSERT_TRUE(one.finish(error)) << error;
  }

  OutputFile file;
  std::string error;
  ASSERT_TRUE(file.open(path_.string(), error)) << error;
  ItemsetWriter writer(all, GetParam(), 150, file);
  OffsetOutput* offsets = writer.offsets();
  ASSERT_NE(offsets, nullptr);
  writer.first().add(std::vector<int>{1, 2}, 149);
  // The streamed start, including any header, has to be written before room is reserved behind it.
  writer.close(writer.first());
  // Running starts: range r takes the bytes from at[r] up to at[r + 1], and the last entry is the
  // total. They count from the end of the streamed start, so the first region begins at 0 and not
  // at the file's beginning.
  std::vector<std::uint64_t> at{0};
  for (const Itemsets& range : ranges) at.push_back(at.back() + bytesOf(offsets->sizer(), range));
  ASSERT_TRUE(offsets->reserve(at.back()));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it; everything else is shared by reference
    // and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      // Each thread takes every fourth range, ten in all, so neighbouring regions of the file are
      // filled by different threads.
      for (std::size_t r = static_cast<std::size_t>(t); r < ranges.size(); r += 4) {
        ItemsetReceiver::Part& region = offsets->region(at[r], at[r + 1] - at[r]);
        for (const auto& [items, support] : ranges[r]) region.add(items, support);
        offsets->endRegion(region);
      }
    });
  }
  // All regions must be ended before finish() puts the file in place.
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(writer.finish(error)) << error;
  // Compared with == inside EXPECT_TRUE, so a mismatch does not print two whole files.
  EXPECT_TRUE(test_support::readFile(path_) == expected) << "the bytes differ";
  EXPECT_EQ(writer.bytes(), expected.size());
  EXPECT_EQ(entries(dir_.path()), 1u);
}

// The check that keeps a wrong count from overwriting its neighbour or
// leaving a gap: one line too many or too few fails the output.
TEST_P(ItemsetWriterOffsets, ARegionOfOtherBytesThanCountedFailsTheOutput) {
  const Itemsets range = rangesOfItemsets()[3];
  for (const int extra : {-1, +1}) {
    SCOPED_TRACE(extra);
    OutputFile file;
    std::string error;
    ASSERT_TRUE(file.open(path_.string(), error)) << error;
    ItemsetWriter writer(ItemLabels::identity(80), GetParam(), 150, file);
    OffsetOutput& offsets = *writer.offsets();
    writer.close(writer.first());
    const std::uint64_t bytes = bytesOf(offsets.sizer(), range);
    // Room for two regions of equal length. The first is filled exactly as counted, so the failure
    // can only come from the second.
    ASSERT_TRUE(offsets.reserve(2 * bytes));
    ItemsetReceiver::Part& first = offsets.region(0, bytes);
    for (const auto& [items, support] : range) first.add(items, support);
    offsets.endRegion(first);
    ItemsetReceiver::Part& second = offsets.region(bytes, bytes);
    // The range has 321 lines, so this gives 320 or 322. Casting -1 wraps around, and the unsigned
    // sum wraps back to one less.
    const std::size_t lines = range.size() + static_cast<std::size_t>(extra);
    // The remainder lets the one line too many start again at the first itemset.
    for (std::size_t i = 0; i < lines; ++i)
      second.add(range[i % range.size()].first, range[i % range.size()].second);
    offsets.endRegion(second);
    EXPECT_TRUE(writer.stopRequested()) << "the design was not asked to stop";
    EXPECT_FALSE(writer.finish(error));
    EXPECT_EQ(error,
              "cannot write the output: a range of it came out at another length than was "
              "counted for it");
    EXPECT_EQ(test_support::readFile(path_), "the older result\n");
    EXPECT_EQ(entries(dir_.path()), 1u);
  }
}

TEST_P(ItemsetWriterOffsets, RoomAskedForBeforeTheStreamedPartIsWrittenFails) {
  OutputFile file;
  std::string error;
  ASSERT_TRUE(file.open(path_.string(), error)) << error;
  ItemsetWriter writer(ItemLabels::identity(8), GetParam(), 10, file);
  writer.first().add(std::vector<int>{1}, 3);
  // The refusal is remembered: the part is closed right afterwards, yet finish() still fails with
  // this cause.
  EXPECT_FALSE(writer.offsets()->reserve(100)) << "first() is still open";
  writer.close(writer.first());
  EXPECT_FALSE(writer.finish(error));
  EXPECT_EQ(error, "cannot write the output: its room was asked for before its start was written");
  EXPECT_EQ(test_support::readFile(path_), "the older result\n");
  EXPECT_EQ(entries(dir_.path()), 1u);
}

INSTANTIATE_TEST_SUITE_P(Formats, ItemsetWriterOffsets,
                         testing::Values(OutputFormat::text, OutputFormat::csv,
                                         OutputFormat::jsonl));

// Streams take no offsets: standard output, a FIFO, a function.
TEST(ItemsetWriterStreams, OfferNoOffsets) {
  // The name "-" stands for standard output, which is written strictly in order and so has no
  // offsets to offer.
  OutputFile out;
  std::string error;
  ASSERT_TRUE(out.open("-", error)) << error;
  ItemsetWriter toStdout(ItemLabels::identity(3), OutputFormat::text, 4, out);
  EXPECT_EQ(toStdout.offsets(), nullptr);
  toStdout.close(toStdout.first());
  ItemsetWriter toSink(
      ItemLabels::identity(3), OutputFormat::text, 4, [](std::string_view) { return 0; }, "sink");
  EXPECT_EQ(toSink.offsets(), nullptr);
  toSink.close(toSink.first());
  EXPECT_TRUE(toSink.finish(error)) << error;
}

}  // namespace
