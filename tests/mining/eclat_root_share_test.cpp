// The eclat search recorded in ranges of branches taken one at a time
// (EclatData::recordEach), as the processes of apriori-mpi take them: the
// ranges handed out in any order, each recorded apart, sized, and written
// at the offset their order gives, hold the bytes the whole search writes,
// for any target, size limit and thread count; the threads of one search
// may ask for ranges at the same time.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "data/item_labels.h"
#include "mining/designs/eclat.h"
#include "results/byte_buffer.h"
#include "results/item_texts.h"
#include "results/itemset_writer.h"
#include "results/line_formatter.h"
#include "results/line_sizes.h"
#include "tools/generator/transaction_generator.h"

namespace {

TransactionList denseRows() {
  std::ostringstream out;
  generateDenseSpread(300, 22, 0.85, 0.3, 4, out);
  std::istringstream in(out.str());
  std::vector<std::vector<int>> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream items(line);
    rows.emplace_back();
    for (int item; items >> item;) rows.back().push_back(item);
    // An item in every row: the root's own itemsets, branch 0.
    rows.back().push_back(30);
  }
  return TransactionList::fromRows(rows);
}

// The whole search's bytes, on one thread.
std::string wholeText(const EclatData& data, const MineParams& params, const ItemLabels& labels) {
  std::string text;
  ItemsetWriter writer(
      labels, OutputFormat::text, 300,
      [&text](std::string_view bytes) {
        text.append(bytes);
        return 0;
      },
      "memory");
  data.mine(params, writer);
  std::string error;
  EXPECT_TRUE(writer.finish(error)) << error;
  return text;
}

// Regions of a buffer in memory: each formats its itemsets and puts them at its offset.
class MemoryRegions final : public OffsetOutput {
 public:
  MemoryRegions(const ItemTexts& texts, std::uint64_t bytes)
      : texts_(texts), sizes_(texts, OutputFormat::text, 300), buffer_(bytes, '\0') {}
  const ItemsetSizer& sizer() const override { return sizes_; }
  bool reserve(std::uint64_t) override { return true; }
  ItemsetReceiver::Part& region(std::uint64_t offset, std::uint64_t bytes) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    regions_.push_back(std::make_unique<Region>(texts_, offset, bytes));
    return *regions_.back();
  }
  void endRegion(ItemsetReceiver::Part& part) override {
    auto& region = static_cast<Region&>(part);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (region.text.size() != region.bytes) ++wrongSizes;
    buffer_.replace(region.offset, std::min<std::size_t>(region.text.size(), region.bytes),
                    region.text.view().substr(0, region.bytes));
  }
  const std::string& text() const { return buffer_; }
  int wrongSizes = 0;

 private:
  struct Region final : ItemsetReceiver::Part {
    Region(const ItemTexts& texts, std::uint64_t at, std::uint64_t n)
        : lines(texts, OutputFormat::text, 300), offset(at), bytes(n) {}
    void add(std::span<const int> items, std::int64_t support) override {
      lines.append(items, support, text);
    }
    LineFormatter lines;
    ByteBuffer text;
    std::uint64_t offset, bytes;
  };
  const ItemTexts& texts_;
  LineSizes sizes_;
  std::string buffer_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Region>> regions_;
};

// Never asks to stop.
class Control final : public ItemsetReceiver {
 public:
  Part& first() override { return part_; }
  std::vector<Part*> split(Part&, std::size_t n) override { return std::vector<Part*>(n, &part_); }
  void close(Part&) override {}

 private:
  struct Ignored final : Part {
    void add(std::span<const int>, std::int64_t) override {}
  } part_;
};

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

// Units below the root's branches (EclatUnit), cut from what EclatBranches
// shows: every node down to `depth` levels below the root has its children
// in units of `width`, every other child cut again, the node's own itemsets
// in the first unit or alone.
void cutBelow(const EclatBranches& branches, std::vector<int>& path, int depth, int width,
              std::vector<EclatUnit>& units) {
  const auto children = static_cast<int>(branches.childCosts(path).size());
  bool node = true;
  for (int j = 0; j < children;) {
    if (static_cast<int>(path.size()) < depth && j % 2 == 1) {
      if (node) units.push_back({path, 0, 0, true});  // the node alone
      node = false;
      path.push_back(j);
      cutBelow(branches, path, depth, width, units);
      path.pop_back();
      ++j;
      continue;
    }
    const int end = std::min(children, j + width);
    units.push_back({path, j, end, node});
    node = false;
    j = end;
  }
  if (node) units.push_back({path, 0, 0, true});  // a node with no children
}

struct BelowCase {
  Target target;
  int maxSize;
  int threads;
  int depth;  // levels below the root cut into units
  int width;  // children a unit
};

class RecordBelow : public testing::TestWithParam<BelowCase> {};

TEST_P(RecordBelow, UnitsBelowBranchesWrittenAtTheirOffsetsAreTheWholeSearch) {
  const BelowCase& c = GetParam();
  const TransactionList rows = denseRows();
  const EclatData data(rows);
  const ItemLabels labels = ItemLabels::identity(rows.numItems);
  MineParams params;
  params.minSupport = 60;
  params.target = c.target;
  params.maxSize = c.maxSize;
  params.threads = c.threads;
  const std::string expected = wholeText(data, params, labels);
  ASSERT_GT(expected.size(), 1000u);

  // Branch 0 and the rarest branches whole; every later one cut below.
  std::vector<EclatUnit> units;
  const auto plan = [&](const EclatBranches& branches) {
    const auto count = static_cast<int>(branches.childCosts({}).size());
    ASSERT_GT(count, 4);
    units.push_back({{}, 0, 3, false});
    for (int k = 3; k <= count; ++k) {
      std::vector<int> path{k};
      cutBelow(branches, path, c.depth, c.width, units);
    }
  };
  // Handed out from the last one back, as the largest first would not be.
  std::mutex mutex;
  std::size_t given = 0;
  std::vector<std::size_t> taken;
  const auto next = [&](EclatUnit& unit) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (given == units.size()) return false;
    taken.push_back(units.size() - 1 - given++);
    unit = units[taken.back()];
    return true;
  };
  const ItemTexts texts(labels, OutputFormat::text);
  const LineSizes sizes(texts, OutputFormat::text, 300);
  Control control;
  const std::vector<EclatRecording> recorded = data.recordEach(params, sizes, plan, next, control);
  ASSERT_EQ(recorded.size(), units.size());
  const auto below = std::count_if(units.begin(), units.end(),
                                   [&](const EclatUnit& u) { return u.path.size() >= 2; });
  if (c.depth >= 2 && c.target == Target::all) {
    EXPECT_GT(below, 3) << "no unit two levels down";
  }

  std::vector<std::uint64_t> bytes(units.size());
  for (std::size_t k = 0; k < recorded.size(); ++k) bytes[taken[k]] = recorded[k].bytes();
  std::vector<std::uint64_t> offset(units.size() + 1, 0);
  for (std::size_t u = 0; u < units.size(); ++u) offset[u + 1] = offset[u] + bytes[u];
  ASSERT_EQ(offset.back(), expected.size());
  MemoryRegions regions(texts, expected.size());
  for (std::size_t k = 0; k < recorded.size(); ++k) {
    data.write(recorded[k], offset[taken[k]], regions, control, c.threads);
  }
  EXPECT_EQ(regions.wrongSizes, 0);
  EXPECT_TRUE(regions.text() == expected) << "the units written differ from the whole search";

  // Without one unit that has output, the same check sees the difference.
  const auto missing = static_cast<std::size_t>(
      std::find_if(bytes.begin() + 1, bytes.end(), [](std::uint64_t b) { return b > 0; }) -
      bytes.begin());
  ASSERT_LT(missing, units.size());
  MemoryRegions gap(texts, expected.size());
  for (std::size_t k = 0; k < recorded.size(); ++k) {
    if (taken[k] != missing) data.write(recorded[k], offset[taken[k]], gap, control, 1);
  }
  EXPECT_FALSE(gap.text() == expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordBelow,
                         testing::Values(BelowCase{Target::all, 0, 1, 1, 2},
                                         BelowCase{Target::all, 0, 2, 3, 1},
                                         BelowCase{Target::all, 3, 1, 2, 3},
                                         BelowCase{Target::closed, 0, 2, 2, 2},
                                         BelowCase{Target::maximal, 0, 1, 3, 1},
                                         BelowCase{Target::maximal, 5, 2, 2, 1}));

std::vector<double> children(const EclatBranches& branches, const std::vector<int>& path) {
  return branches.childCosts(path);
}

// What EclatBranches shows: a node's children as the search takes them,
// none past maxSize or below a node that does not exist.
TEST(EclatBranches, ChildrenOfTheRootAndBelow) {
  const TransactionList rows = denseRows();
  const EclatData data(rows);
  MineParams params;
  params.minSupport = 60;
  const auto plan = [&](const EclatBranches& branches) {
    const std::vector<double> root = children(branches, {});
    // Branch 0, the root's own itemsets, is not a child.
    EXPECT_EQ(static_cast<int>(root.size()), data.branches(params) - 1);
    // The most frequent item's branch has nothing after it to combine with.
    EXPECT_TRUE(children(branches, {static_cast<int>(root.size())}).empty());
    // Neither branch 0 nor one past the last has children.
    EXPECT_TRUE(children(branches, {static_cast<int>(root.size()) + 1}).empty());
    EXPECT_TRUE(children(branches, {0}).empty());
    for (double cost : root) EXPECT_GT(cost, 0);
    // Some branch has children with children of their own, two levels down.
    int deep = 0;
    for (int k = 1; k <= static_cast<int>(root.size()); ++k) {
      const auto below = static_cast<int>(children(branches, {k}).size());
      for (int j = 0; j < below; ++j) deep += children(branches, {k, j}).empty() ? 0 : 1;
      EXPECT_TRUE(children(branches, {k, below}).empty());
    }
    EXPECT_GT(deep, 3);
  };
  Control control;
  const ItemLabels labels = ItemLabels::identity(rows.numItems);
  const ItemTexts texts(labels, OutputFormat::text);
  const LineSizes sizes(texts, OutputFormat::text, 300);
  const auto none = [](EclatUnit&) { return false; };
  EXPECT_TRUE(data.recordEach(params, sizes, plan, none, control).empty());
  params.maxSize = 1;
  const auto capped = [&](const EclatBranches& branches) {
    EXPECT_FALSE(children(branches, {}).empty());
    EXPECT_TRUE(children(branches, {1}).empty());
  };
  data.recordEach(params, sizes, capped, none, control);
}

}  // namespace
