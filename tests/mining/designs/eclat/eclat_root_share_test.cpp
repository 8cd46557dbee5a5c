// The eclat search recorded in ranges of branches taken one at a time
// (EclatData::recordEach), as the processes of apriori-mpi take them: the
// ranges handed out in any order, each recorded apart, sized, and written
// at the offset their order gives, hold the bytes the whole search writes,
// for any target, size limit and thread count; the threads of one search
// may ask for ranges at the same time.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "tests/mining/designs/eclat/eclat_share_support.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::results;

namespace {

using eclat_share::Control;
using eclat_share::denseRows;
using eclat_share::MemoryRegions;
using eclat_share::wholeText;

struct SplitCase {
  Target target;
  int maxSize;
  int threads;
  int width;  // branches a range
  bool reversed;
};

class RecordEach : public testing::TestWithParam<SplitCase> {};

TEST_P(RecordEach, WrittenAtTheirOffsetsIsTheWholeSearch) {
  const SplitCase& c = GetParam();
  const TransactionList rows = denseRows();
  const EclatData data(rows);
  const ItemLabels labels = ItemLabels::identity(rows.numItems);
  MineParams params;
  params.minSupport = 60;
  params.target = c.target;
  params.maxSize = c.maxSize;
  const std::string expected = wholeText(data, params, labels);
  ASSERT_GT(expected.size(), 1000u);

  // The ranges of `width` branches, handed out reversed or odd ones first.
  const int branches = data.branches(params);
  std::vector<std::pair<int, int>> ranges;
  for (int begin = 0; begin < branches; begin += c.width) {
    ranges.emplace_back(begin, std::min(branches, begin + c.width));
  }
  std::vector<std::size_t> order(ranges.size());
  std::iota(order.begin(), order.end(), 0);
  if (c.reversed) {
    std::reverse(order.begin(), order.end());
  } else {
    std::stable_partition(order.begin(), order.end(), [](std::size_t u) { return u % 2 == 1; });
  }
  std::mutex mutex;
  std::size_t given = 0;
  std::vector<std::size_t> taken;
  const auto next = [&](int& begin, int& end) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (given == order.size()) return false;
    taken.push_back(order[given]);
    std::tie(begin, end) = ranges[order[given++]];
    return true;
  };
  const ItemTexts texts(labels, OutputFormat::text);
  const LineSizes sizes(texts, OutputFormat::text, 300);
  Control control;
  params.threads = c.threads;
  const std::vector<EclatRecording> recorded = data.recordEach(params, sizes, next, control);
  ASSERT_EQ(recorded.size(), ranges.size());
  EXPECT_GT(ranges.size(), 3u);

  // Offsets in branch order; then each written where it belongs.
  std::vector<std::uint64_t> bytes(ranges.size());
  for (std::size_t k = 0; k < recorded.size(); ++k) bytes[taken[k]] = recorded[k].bytes();
  std::vector<std::uint64_t> offset(ranges.size() + 1, 0);
  for (std::size_t u = 0; u < ranges.size(); ++u) offset[u + 1] = offset[u] + bytes[u];
  ASSERT_EQ(offset.back(), expected.size());
  MemoryRegions regions(texts, expected.size());
  for (std::size_t k = 0; k < recorded.size(); ++k) {
    data.write(recorded[k], offset[taken[k]], regions, control, c.threads);
  }
  EXPECT_EQ(regions.wrongSizes, 0);
  EXPECT_TRUE(regions.text() == expected) << "the ranges written differ from the whole search";
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordEach,
                         testing::Values(SplitCase{Target::all, 0, 1, 3, true},
                                         SplitCase{Target::all, 3, 3, 1, false},
                                         SplitCase{Target::closed, 0, 2, 2, true},
                                         SplitCase{Target::maximal, 0, 3, 2, false},
                                         SplitCase{Target::maximal, 4, 1, 1, true}));

}  // namespace
