#include "results/itemset_writer.h"

#include <stdexcept>

#include "data/output_file.h"
#include "results/line_formatter.h"

class ItemsetWriter::Piece final : public ItemsetReceiver::Part {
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

ItemsetWriter::ItemsetWriter(const ItemLabels& labels, OutputFormat format,
                             std::int64_t transactions, OutputFile& file,
                             OrderedOutputOptions output, CsvNames names)
    : texts_(labels, format, names),
      format_(format),
      transactions_(transactions),
      output_(file, std::move(output), [this] { requestStop(); }) {
  start();
}

ItemsetWriter::ItemsetWriter(const ItemLabels& labels, OutputFormat format,
                             std::int64_t transactions, ByteSink sink, std::string name,
                             OrderedOutputOptions output, CsvNames names)
    : texts_(labels, format, names),
      format_(format),
      transactions_(transactions),
      output_(std::move(sink), std::move(name), std::move(output), [this] { requestStop(); }) {
  start();
}

ItemsetWriter::~ItemsetWriter() = default;

void ItemsetWriter::start() {
  pieces_.push_back(std::make_unique<Piece>(*this, output_.first()));
  first_ = pieces_.back().get();
  first_->slot().bytes.append(LineFormatter::header(format_));
}

ItemsetReceiver::Part& ItemsetWriter::first() { return *first_; }

std::vector<ItemsetReceiver::Part*> ItemsetWriter::split(Part& at, std::size_t n) {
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

void ItemsetWriter::close(Part& part) {
  auto& piece = static_cast<Piece&>(part);
  piece.markClosed();
  piece.lines().release();
  output_.close(piece.slot());
}

bool ItemsetWriter::finish(std::string& error) {
  // A design asked to stop returns early: what was written is not the whole
  // result, and must not be taken for it.
  if (stopRequested()) output_.abandon("stopped before the end: the output is incomplete");
  return output_.finish(error);
}

std::uint64_t ItemsetWriter::itemsets() const {
  const std::lock_guard lock(piecesMutex_);
  std::uint64_t total = 0;
  for (const auto& piece : pieces_) total += piece->count();
  return total;
}
