// The one streaming writer of itemsets: a receiver that formats each itemset
// as it arrives (text, csv or jsonl; see results/output_format.h) and writes
// the parts of the output in their order, so the bytes are the same for any
// thread count. Nothing is held whole: each part formats on its own thread,
// the part at the head goes to the destination as it grows, and the others
// wait within a memory budget, beyond which they wait in a temporary file.
//
//   OutputFile file;
//   if (!file.open(path, error)) ...;
//   ItemsetWriter writer(labels, OutputFormat::csv, transactions, file);
//   miner.mine(params, writer);          // requestStop() on Ctrl-C, from anywhere
//   if (!writer.finish(error)) ...;      // writes the rest and commits the file
//
// A write that fails (a full disk, a closed pipe) stops all writing and asks
// the design to stop (requestStop()); finish() then returns false with one
// line naming the destination and the reason, and the file is discarded.
//
// A file being replaced also takes its itemsets at offsets (offsets(), see
// mining/itemset_receiver.h): a design counts its bytes with LineSizes, and
// each thread formats the ranges it delivers into a region of its own,
// written at the range's offset in pieces of about 1 MB.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "mining/itemset_receiver.h"
#include "results/item_texts.h"
#include "results/line_sizes.h"
#include "results/ordered_output.h"
#include "results/output_format.h"

namespace apriori::data {
class ItemLabels;
class OutputFile;
}  // namespace apriori::data

namespace apriori::results {

class ItemsetWriter : public mining::ItemsetReceiver, private mining::OffsetOutput {
 public:
  // Labels are read here once; the writer keeps its own copy of their text.
  // `transactions`: what the relative support (csv, jsonl) is relative to.
  // csv: `names` says whether item cells get the spreadsheet guard.
  ItemsetWriter(const data::ItemLabels& labels, OutputFormat format, std::int64_t transactions,
                data::OutputFile& file, OrderedOutputOptions output = {},
                CsvNames names = CsvNames::guarded);
  // Writes to a function (tests, benchmarks, other destinations); `name`
  // labels its errors.
  ItemsetWriter(const data::ItemLabels& labels, OutputFormat format, std::int64_t transactions,
                ByteSink sink, std::string name, OrderedOutputOptions output = {},
                CsvNames names = CsvNames::guarded);
  ~ItemsetWriter() override;

  Part& first() override;
  std::vector<Part*> split(Part& at, std::size_t n) override;
  void close(Part& part) override;
  mining::OffsetOutput* offsets() override;

  // Call once mining has returned: true when every part was closed and
  // every byte written (the OutputFile committed); otherwise false with one
  // line in `error`, and the OutputFile discarded (an older file stays).
  // After requestStop() (a failed write, Ctrl-C) it is always false: the
  // design returned early and the output is incomplete.
  bool finish(std::string& error);
  // True once a write failed (the design was then asked to stop).
  bool failed() const { return output_.failed(); }
  // Itemsets received (once mining has returned), and bytes written so far.
  std::uint64_t itemsets() const;
  std::uint64_t bytes() const { return output_.bytesWritten() + placed_.load(); }
  // Bytes that waited in a temporary file (parts far ahead of the output).
  std::uint64_t bytesSpilled() const { return output_.bytesSpilled(); }

 private:
  class Piece;
  class Region;
  void start();

  // OffsetOutput
  const mining::ItemsetSizer& sizer() const override { return sizes_; }
  bool reserve(std::uint64_t bytes) override;
  Part& region(std::uint64_t offset, std::uint64_t bytes) override;
  void endRegion(Part& region) override;

  ItemTexts texts_;
  OutputFormat format_;
  std::int64_t transactions_;
  LineSizes sizes_;
  data::OutputFile* file_ = nullptr;  // the file, when it takes bytes at offsets
  OrderedOutput output_;
  mutable std::mutex piecesMutex_;
  std::vector<std::unique_ptr<Piece>> pieces_;
  Piece* first_ = nullptr;
  // Regions: made as threads need them, reused after endRegion().
  std::uint64_t base_ = 0;  // where the first region's bytes go: after first()'s
  bool reserved_ = false;
  std::vector<std::unique_ptr<Region>> regions_;  // under piecesMutex_
  std::vector<Region*> idle_;                     // under piecesMutex_
  std::atomic<std::uint64_t> placed_{0};          // bytes written by regions
  std::atomic<std::uint64_t> regionItemsets_{0};
};

}  // namespace apriori::results
