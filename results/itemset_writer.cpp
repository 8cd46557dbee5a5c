#include "results/itemset_writer.h"

#include <stdexcept>

#include "data/output_file.h"
#include "results/line_formatter.h"

namespace apriori::results {

class ItemsetWriter::Piece final : public mining::ItemsetReceiver::Part {
 public:
  Piece(const ItemsetWriter& writer, OrderedOutput::Slot& slot)
      : output_(writer.output_),
        slot_(slot),
        lines_(writer.texts_, writer.format_, writer.transactions_) {}

  void add(std::span<const int> items, std::int64_t support) override {
    // Its bytes may be written already: what came now would be lost.
    if (closed_) throw std::logic_error("an itemset was added to a part already closed");
    // After a failed write nothing more goes anywhere; the design stops soon.
    if (output_.failed()) return;
    // The line is whole in the slot before it is counted and announced, so an append that throws
    // is not counted.
    lines_.append(items, support, slot_.bytes);
    ++count_;
    slot_.appended();
  }

  OrderedOutput::Slot& slot() { return slot_; }
  void markClosed() { closed_ = true; }
  LineFormatter& lines() { return lines_; }
  std::uint64_t count() const { return count_; }

 private:
  const OrderedOutput& output_;
  OrderedOutput::Slot& slot_;
  LineFormatter lines_;
  std::uint64_t count_ = 0;
  bool closed_ = false;
};

// A range of the output at a known offset, formatted on one thread and
// written there in pieces.
class ItemsetWriter::Region final : public mining::ItemsetReceiver::Part {
 public:
  explicit Region(ItemsetWriter& writer)
      : writer_(writer), lines_(writer.texts_, writer.format_, writer.transactions_) {}

  void open(std::uint64_t at, std::uint64_t bytes) {
    at_ = at;
    end_ = at + bytes;
    count_ = 0;
    bytes_.clear();
  }
  void add(std::span<const int> items, std::int64_t support) override {
    if (writer_.output_.failed()) return;
    lines_.append(items, support, bytes_);
    ++count_;
    if (bytes_.size() >= kPiece) put();
  }
  // The rest written; false when the range did not get exactly its bytes.
  bool close() {
    put();
    writer_.regionItemsets_ += count_;
    return writer_.output_.failed() || at_ == end_;
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;
  void put() {
    if (bytes_.empty() || writer_.output_.failed()) return;
    // Never past the range: that would overwrite the next one.
    if (bytes_.size() > end_ - at_) {
      at_ = end_ + 1;
      bytes_.clear();
      return;
    }
    if (writer_.file_->writeAt(writer_.base_ + at_, bytes_.view())) {
      at_ += bytes_.size();
      writer_.placed_ += bytes_.size();
    } else {
      writer_.output_.fileFailed();
    }
    bytes_.clear();
  }

  ItemsetWriter& writer_;
  LineFormatter lines_;
  ByteBuffer bytes_;
  std::uint64_t at_ = 0, end_ = 0;
  std::uint64_t count_ = 0;
};

ItemsetWriter::ItemsetWriter(const data::ItemLabels& labels, OutputFormat format,
                             std::int64_t transactions, data::OutputFile& file,
                             OrderedOutputOptions output, CsvNames names)
    : texts_(labels, format, names),
      format_(format),
      transactions_(transactions),
      sizes_(texts_, format, transactions),
      file_(file.positionable() ? &file : nullptr),
      output_(file, std::move(output), [this] { requestStop(); }) {
  start();
}

ItemsetWriter::ItemsetWriter(const data::ItemLabels& labels, OutputFormat format,
                             std::int64_t transactions, ByteSink sink, std::string name,
                             OrderedOutputOptions output, CsvNames names)
    : texts_(labels, format, names),
      format_(format),
      transactions_(transactions),
      sizes_(texts_, format, transactions),
      output_(std::move(sink), std::move(name), std::move(output), [this] { requestStop(); }) {
  start();
}

// Defined here because destroying the pieces needs the complete Piece type.
ItemsetWriter::~ItemsetWriter() = default;

// Runs in the constructors' bodies, once the members a Piece refers to exist. The header goes
// straight into the first slot, ahead of any itemset and outside the count.
void ItemsetWriter::start() {
  pieces_.push_back(std::make_unique<Piece>(*this, output_.first()));
  first_ = pieces_.back().get();
  first_->slot().bytes.append(LineFormatter::header(format_));
}

mining::ItemsetReceiver::Part& ItemsetWriter::first() { return *first_; }

std::vector<mining::ItemsetReceiver::Part*> ItemsetWriter::split(Part& at, std::size_t n) {
  const std::vector<OrderedOutput::Slot*> slots = output_.split(static_cast<Piece&>(at).slot(), n);
  std::vector<Part*> parts;
  parts.reserve(slots.size());
  const std::lock_guard lock(piecesMutex_);
  for (OrderedOutput::Slot* slot : slots) {
    pieces_.push_back(std::make_unique<Piece>(*this, *slot));
    parts.push_back(pieces_.back().get());
  }
  return parts;
}

// The piece is marked first, so a later add() throws. It stays in pieces_ after closing, which
// keeps its count in itemsets().
void ItemsetWriter::close(Part& part) {
  auto& piece = static_cast<Piece&>(part);
  piece.markClosed();
  piece.lines().release();
  output_.close(piece.slot());
}

mining::OffsetOutput* ItemsetWriter::offsets() { return file_ != nullptr ? this : nullptr; }

bool ItemsetWriter::reserve(std::uint64_t bytes) {
  // Everything before the regions is first()'s, written by now.
  if (reserved_ || !output_.drained()) {
    output_.abandon("cannot write the output: its room was asked for before its start was written");
    return false;
  }
  reserved_ = true;
  base_ = file_->written();
  if (file_->reserve(bytes)) return true;
  output_.fileFailed();
  return false;
}

mining::ItemsetReceiver::Part& ItemsetWriter::region(std::uint64_t offset, std::uint64_t bytes) {
  Region* region = nullptr;
  {
    const std::lock_guard lock(piecesMutex_);
    if (idle_.empty()) {
      regions_.push_back(std::make_unique<Region>(*this));
      idle_.push_back(regions_.back().get());
    }
    region = idle_.back();
    idle_.pop_back();
  }
  region->open(offset, bytes);
  return *region;
}

void ItemsetWriter::endRegion(Part& part) {
  auto& region = static_cast<Region&>(part);
  // A range cut short by a stop is not a wrong count: the output is
  // incomplete anyway, and finish() says so.
  if (!region.close() && !stopRequested()) {
    output_.abandon(
        "cannot write the output: a range of it came out at another length than was counted for "
        "it");
  }
  const std::lock_guard lock(piecesMutex_);
  idle_.push_back(&region);
}

bool ItemsetWriter::finish(std::string& error) {
  // A design asked to stop returns early: what was written is not the whole
  // result, and must not be taken for it.
  if (stopRequested()) output_.abandon("stopped before the end: the output is incomplete");
  return output_.finish(error);
}

std::uint64_t ItemsetWriter::itemsets() const {
  const std::lock_guard lock(piecesMutex_);
  std::uint64_t total = regionItemsets_.load();
  for (const auto& piece : pieces_) total += piece->count();
  return total;
}

}  // namespace apriori::results
