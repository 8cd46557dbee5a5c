#include "results/line_formatter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "results/formatting.h"

namespace apriori::results {

namespace {

constexpr std::string_view kJsonHead = "{\"items\":[";
constexpr std::string_view kJsonSize = "],\"size\":";
constexpr std::string_view kJsonSupport = ",\"support\":";
constexpr std::string_view kJsonRelative = ",\"relativeSupport\":";
// Room for everything a line holds besides its items' text, with the
// overshoot of copyPadded.
constexpr std::size_t kLineExtra = 200;

char* put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// Copies in steps of 16 bytes, which the compiler makes single moves: a
// line's pieces are a few to a few dozen bytes, where a call to memcpy with
// a variable length costs more than the copy. Both sides must have room up
// to `length` rounded up to 16; returns the end of the `length` bytes.
char* copyPadded(char* to, const char* from, std::size_t length) {
  for (std::size_t i = 0; i < length; i += kPad) std::memcpy(to + i, from + i, kPad);
  return to + length;
}

// The length of the number as writeInteger writes it.
std::size_t decimalDigits(std::size_t value) {
  char text[kIntegerChars];
  return static_cast<std::size_t>(writeInteger(text, static_cast<std::int64_t>(value)) - text);
}

[[noreturn, gnu::cold]] void refuseItem(int item, int items) {
  throw std::out_of_range("item " + std::to_string(item) + " has no label (" +
                          std::to_string(items) + " items)");
}

}  // namespace

LineFormatter::LineFormatter(const ItemTexts& texts, OutputFormat format, std::int64_t transactions)
    : texts_(texts), format_(format), transactions_(transactions) {}

std::string_view LineFormatter::header(OutputFormat format) {
  return format == OutputFormat::csv ? "items,size,support,relativeSupport\n" : "";
}

void LineFormatter::release() {
  std::vector<Level>().swap(levels_);
  depth_ = 0;
  line_.reset();
  lineCapacity_ = 0;
  tails_.reset();
}

void LineFormatter::grow(std::size_t depth, std::size_t lineBytes) {
  if (levels_.size() < depth + 1) levels_.resize(std::max(depth + 1, 2 * levels_.size()));
  levels_[0] = {0, -1, 0};
  if (lineCapacity_ < lineBytes + kPad) {
    const std::size_t capacity = std::max(lineBytes + kPad, 2 * lineCapacity_);
    auto line = std::make_unique_for_overwrite<char[]>(capacity);
    if (depth_ > 0) std::memcpy(line.get(), line_.get(), levels_[depth_].end);
    line_ = std::move(line);
    lineCapacity_ = capacity;
  }
  if (!tails_) {
    tails_ = std::make_unique<Tail[]>(kTails);
    for (std::size_t i = 0; i < kTails; ++i) {
      tails_[i].support = std::numeric_limits<std::int64_t>::min();
    }
  }
}

char* LineFormatter::writeTail(char* at, OutputFormat format, std::int64_t support,
                               std::int64_t transactions) {
  const double relative =
      transactions > 0 ? static_cast<double>(support) / static_cast<double>(transactions) : 0.0;
  switch (format) {
    case OutputFormat::text:
      at = put(at, " (");
      at = writeInteger(at, support);
      at = put(at, ")\n");
      break;
    case OutputFormat::csv:
      *at++ = ',';
      at = writeInteger(at, support);
      *at++ = ',';
      at = writeDouble(at, relative);
      *at++ = '\n';
      break;
    case OutputFormat::jsonl:
      at = put(at, kJsonSupport);
      at = writeInteger(at, support);
      at = put(at, kJsonRelative);
      at = writeDouble(at, relative);
      at = put(at, "}\n");
      break;
  }
  return at;
}

std::uint64_t LineFormatter::lineBytes(OutputFormat format, std::size_t items,
                                       std::uint64_t itemBytes, bool quoted, bool guarded,
                                       std::size_t tailBytes) {
  // As append() writes it: the items' texts without the first separator.
  const std::uint64_t body = items > 0 ? itemBytes - 1 : 0;
  switch (format) {
    case OutputFormat::text:
      return body + tailBytes - (items > 0 ? 0 : 1);
    case OutputFormat::csv: {
      // As append() writes it: a guarded first item is quoted, with a '.
      const bool guard = guarded && items > 0;
      return (guard || quoted ? 2 : 0) + (guard ? 1 : 0) + body + 1 + decimalDigits(items) +
             tailBytes;
    }
    case OutputFormat::jsonl:
      return kJsonHead.size() + body + kJsonSize.size() + decimalDigits(items) + tailBytes;
  }
  return 0;
}

void LineFormatter::fill(Tail& entry, std::int64_t support) {
  entry.support = support;
  entry.length = static_cast<std::uint32_t>(writeTail(entry.text, format_, support, transactions_) -
                                            entry.text);
}

void LineFormatter::append(std::span<const int> items, std::int64_t support, ByteBuffer& out) {
  const std::size_t n = items.size();
  // The first line (memory is taken only once a part is used) or a longer itemset.
  if (n >= levels_.size()) grow(std::max<std::size_t>(n, 16), 256);
  // Keep the text of the items shared with the previous itemset; add the rest.
  std::size_t shared = 0;
  const std::size_t common = std::min(n, depth_);
  while (shared < common && levels_[shared + 1].item == items[shared]) ++shared;
  const std::size_t sharedEnd = levels_[shared].end;
  std::size_t end = sharedEnd;
  for (std::size_t i = shared; i < n; ++i) {
    const int item = items[i];
    if (item < 0 || item >= texts_.size()) {
      depth_ = shared;  // line_ still holds the shared items' text
      refuseItem(item, texts_.size());
    }
    const std::string_view text = texts_.text(item);
    if (end + text.size() + kPad > lineCapacity_) {
      depth_ = i;
      grow(n, end + text.size());
    }
    copyPadded(line_.get() + end, text.data(), text.size());
    end += text.size();
    levels_[i + 1] = {end, item, levels_[i].quoted + (texts_.quotes(item) ? 1u : 0u)};
  }
  depth_ = n;

  // The items' text without the separator in front of the first: the shared
  // items' from line_, the others' from texts_ (reading back what was just
  // stored into line_ would wait for the stores to complete).
  const std::size_t bodyLength = end > 0 ? end - 1 : 0;
  const auto writeItems = [&](char* at) {
    std::size_t i = shared;
    if (shared > 0) {
      at = copyPadded(at, line_.get() + 1, sharedEnd - 1);
    } else if (n > 0) {
      const std::string_view text = texts_.text(items[0]);
      at = copyPadded(at, text.data() + 1, text.size() - 1);
      i = 1;
    }
    for (; i < n; ++i) {
      const std::string_view text = texts_.text(items[i]);
      at = copyPadded(at, text.data(), text.size());
    }
    return at;
  };
  const Tail& after = tail(support);
  char* at = out.room(bodyLength + kLineExtra);
  switch (format_) {
    case OutputFormat::text: {
      at = writeItems(at);
      // "(2480)" alone for the empty itemset.
      const std::size_t skip = n > 0 ? 0 : 1;
      at = copyPadded(at, after.text + skip, after.length - skip);
      break;
    }
    case OutputFormat::csv: {
      // The guard's ' (results/formatting.h) goes inside the quotes.
      const bool guard = n > 0 && texts_.guarded(items[0]);
      const bool quote = guard || levels_[n].quoted > 0;
      if (quote) *at++ = '"';
      if (guard) *at++ = '\'';
      at = writeItems(at);
      if (quote) *at++ = '"';
      *at++ = ',';
      at = writeInteger(at, static_cast<std::int64_t>(n));
      at = copyPadded(at, after.text, after.length);
      break;
    }
    case OutputFormat::jsonl:
      at = put(at, kJsonHead);
      at = writeItems(at);
      at = put(at, kJsonSize);
      at = writeInteger(at, static_cast<std::int64_t>(n));
      at = copyPadded(at, after.text, after.length);
      break;
  }
  out.advance(at);
}

}  // namespace apriori::results
