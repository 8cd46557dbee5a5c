#include "results/line_formatter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "results/formatting.h"

namespace {

constexpr std::string_view kJsonHead = "{\"items\":[";
constexpr std::string_view kJsonSize = "],\"size\":";
constexpr std::string_view kJsonSupport = ",\"support\":";
constexpr std::string_view kJsonRelative = ",\"relativeSupport\":";
// Room for everything a line holds besides its items' text.
constexpr std::size_t kLineExtra = 200;

char* put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

}  // namespace

LineFormatter::LineFormatter(const ItemTexts& texts, OutputFormat format, std::int64_t transactions)
    : texts_(texts), format_(format), transactions_(transactions) {}

std::string_view LineFormatter::header(OutputFormat format) {
  return format == OutputFormat::csv ? "items,size,support,relativeSupport\n" : "";
}

void LineFormatter::release() {
  std::vector<int>().swap(items_);
  std::vector<std::size_t>{0}.swap(ends_);
  std::vector<std::uint32_t>{0}.swap(quoted_);
  depth_ = 0;
  line_.release();
  tails_.reset();
}

const LineFormatter::Tail& LineFormatter::tail(std::int64_t support) {
  if (!tails_) {
    tails_ = std::make_unique<Tail[]>(kTails);
    for (std::size_t i = 0; i < kTails; ++i)
      tails_[i].support = std::numeric_limits<std::int64_t>::min();
  }
  Tail& entry = tails_[static_cast<std::uint64_t>(support) % kTails];
  if (entry.support == support) return entry;
  entry.support = support;
  char* at = entry.text;
  const double relative =
      transactions_ > 0 ? static_cast<double>(support) / static_cast<double>(transactions_) : 0.0;
  switch (format_) {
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
  entry.length = static_cast<std::uint32_t>(at - entry.text);
  return entry;
}

// The items from `from` on, after the shared prefix items_[0, from).
void LineFormatter::extend(std::span<const int> items, std::size_t from) {
  const std::size_t n = items.size();
  for (std::size_t i = from; i < n; ++i) {
    if (items[i] < 0 || items[i] >= texts_.size()) {
      depth_ = from;  // the shared prefix is still what line_ holds
      throw std::out_of_range("item " + std::to_string(items[i]) + " has no label (" +
                              std::to_string(texts_.size()) + " items)");
    }
  }
  if (items_.size() < n) {
    items_.resize(n);
    ends_.resize(n + 1);
    quoted_.resize(n + 1);
  }
  line_.resize(ends_[from]);
  for (std::size_t i = from; i < n; ++i) {
    const int item = items[i];
    line_.append(texts_.text(item));
    items_[i] = item;
    ends_[i + 1] = line_.size();
    quoted_[i + 1] = quoted_[i] + (texts_.quotes(item) ? 1 : 0);
  }
  depth_ = n;
}

void LineFormatter::append(std::span<const int> items, std::int64_t support, ByteBuffer& out) {
  const std::size_t n = items.size();
  std::size_t shared = 0;
  const std::size_t common = std::min(n, depth_);
  while (shared < common && items_[shared] == items[shared]) ++shared;
  if (shared < n || depth_ != n) extend(items, shared);

  // The items' text without the separator in front of the first.
  const std::size_t end = ends_[n];
  const char* body = line_.data() + (end > 0 ? 1 : 0);
  const std::size_t bodyLength = end > 0 ? end - 1 : 0;
  const Tail& after = tail(support);
  char* at = out.room(bodyLength + kLineExtra);
  switch (format_) {
    case OutputFormat::text:
      std::memcpy(at, body, bodyLength);
      at += bodyLength;
      // "(2480)" alone for the empty itemset.
      at = put(at, std::string_view(after.text, after.length).substr(n > 0 ? 0 : 1));
      break;
    case OutputFormat::csv: {
      const bool quote = quoted_[n] > 0;
      if (quote) *at++ = '"';
      std::memcpy(at, body, bodyLength);
      at += bodyLength;
      if (quote) *at++ = '"';
      *at++ = ',';
      at = writeInteger(at, static_cast<std::int64_t>(n));
      at = put(at, std::string_view(after.text, after.length));
      break;
    }
    case OutputFormat::jsonl:
      at = put(at, kJsonHead);
      std::memcpy(at, body, bodyLength);
      at += bodyLength;
      at = put(at, kJsonSize);
      at = writeInteger(at, static_cast<std::int64_t>(n));
      at = put(at, std::string_view(after.text, after.length));
      break;
  }
  out.advance(at);
}
