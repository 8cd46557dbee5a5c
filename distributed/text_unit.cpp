/*
 * Collects the writer's output for one unit in memory, in chunks of 4 MiB, without the format's
 * header. Call finish once mining is over and before reading bytes() or chunks(), since the writer
 * may still hold output.
 */
#include "distributed/text_unit.h"

#include <algorithm>

#include "results/line_formatter.h"

namespace apriori::distributed {
namespace {

constexpr std::size_t kChunk = std::size_t{4} << 20;

}  // namespace

TextUnit::TextUnit(const UnitForm& form) : skip_(LineFormatter::header(form.format).size()) {
  // Every byte stays in memory here: nothing need wait in a temporary file.
  OrderedOutputOptions inMemory;
  inMemory.memoryBudget = std::size_t{1} << 62;
  writer_ = std::make_unique<ItemsetWriter>(
      *form.labels, form.format, form.transactions,
      [this](std::string_view bytes) {
        append(bytes);
        return 0;
      },
      "memory", inMemory, form.csvNames);
}

void TextUnit::append(std::string_view bytes) {
  // With a 20-byte header, pieces of 12 and 30 bytes lose 12 and then 8.
  const std::size_t skipped =
      static_cast<std::size_t>(std::min<std::uint64_t>(skip_, bytes.size()));
  bytes.remove_prefix(skipped);
  skip_ -= skipped;
  while (!bytes.empty()) {
    if (chunks_.empty() || chunks_.back().size() == kChunk) {
      chunks_.emplace_back();
      // Reserved in full, so filling a chunk never moves its bytes.
      chunks_.back().reserve(kChunk);
    }
    std::string& last = chunks_.back();
    const std::size_t take = std::min(bytes.size(), kChunk - last.size());
    last.append(bytes.data(), take);
    bytes.remove_prefix(take);
    bytes_ += take;
  }
}

bool TextUnit::finish(std::string& error) {
  const bool ok = writer_->finish(error);
  // Read before the reset; after it, first, split and close have no writer.
  itemsets_ = writer_->itemsets();
  writer_.reset();
  return ok;
}

void TextUnit::release() { std::vector<std::string>().swap(chunks_); }

}  // namespace apriori::distributed
