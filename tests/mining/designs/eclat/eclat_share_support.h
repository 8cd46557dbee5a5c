// What the tests of an eclat search cut into units share: dense rows with
// an item in every row, the whole search's bytes, regions of a buffer in
// memory written at offsets, and a receiver that never asks to stop.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "data/item_labels.h"
#include "mining/designs/eclat/eclat.h"
#include "results/byte_buffer.h"
#include "results/item_texts.h"
#include "results/itemset_writer.h"
#include "results/line_formatter.h"
#include "results/line_sizes.h"
#include "tools/generator/transaction_generator.h"

namespace eclat_share {

inline apriori::data::TransactionList denseRows() {
  std::ostringstream out;
  apriori::tools::generateDenseSpread(300, 22, 0.85, 0.3, 4, out);
  std::istringstream in(out.str());
  std::vector<std::vector<int>> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream items(line);
    rows.emplace_back();
    for (int item; items >> item;) rows.back().push_back(item);
    // An item in every row: the root's own itemsets, branch 0.
    rows.back().push_back(30);
  }
  return apriori::data::TransactionList::fromRows(rows);
}

// The whole search's bytes, on one thread.
inline std::string wholeText(const apriori::mining::EclatData& data,
                             const apriori::mining::MineParams& params,
                             const apriori::data::ItemLabels& labels) {
  std::string text;
  apriori::results::ItemsetWriter writer(
      labels, apriori::results::OutputFormat::text, 300,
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
class MemoryRegions final : public apriori::mining::OffsetOutput {
 public:
  MemoryRegions(const apriori::results::ItemTexts& texts, std::uint64_t bytes)
      : texts_(texts),
        sizes_(texts, apriori::results::OutputFormat::text, 300),
        buffer_(bytes, '\0') {}
  const apriori::mining::ItemsetSizer& sizer() const override { return sizes_; }
  bool reserve(std::uint64_t) override { return true; }
  apriori::mining::ItemsetReceiver::Part& region(std::uint64_t offset,
                                                 std::uint64_t bytes) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    regions_.push_back(std::make_unique<Region>(texts_, offset, bytes));
    return *regions_.back();
  }
  void endRegion(apriori::mining::ItemsetReceiver::Part& part) override {
    auto& region = static_cast<Region&>(part);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (region.text.size() != region.bytes) ++wrongSizes;
    buffer_.replace(region.offset, std::min<std::size_t>(region.text.size(), region.bytes),
                    region.text.view().substr(0, region.bytes));
  }
  const std::string& text() const { return buffer_; }
  int wrongSizes = 0;

 private:
  struct Region final : apriori::mining::ItemsetReceiver::Part {
    Region(const apriori::results::ItemTexts& texts, std::uint64_t at, std::uint64_t n)
        : lines(texts, apriori::results::OutputFormat::text, 300), offset(at), bytes(n) {}
    void add(std::span<const int> items, std::int64_t support) override {
      lines.append(items, support, text);
    }
    apriori::results::LineFormatter lines;
    apriori::results::ByteBuffer text;
    std::uint64_t offset, bytes;
  };
  const apriori::results::ItemTexts& texts_;
  apriori::results::LineSizes sizes_;
  std::string buffer_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Region>> regions_;
};

// Never asks to stop.
class Control final : public apriori::mining::ItemsetReceiver {
 public:
  Part& first() override { return part_; }
  std::vector<Part*> split(Part&, std::size_t n) override { return std::vector<Part*>(n, &part_); }
  void close(Part&) override {}

 private:
  struct Ignored final : Part {
    void add(std::span<const int>, std::int64_t) override {}
  } part_;
};

}  // namespace eclat_share
