#include "results/line_sizes.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "results/line_formatter.h"

namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

// a * b + c, or kSaturated when that does not fit.
std::uint64_t mulAdd(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  std::uint64_t product = 0, sum = 0;
  if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &sum))
    return kSaturated;
  return sum;
}

}  // namespace

LineSizes::LineSizes(const ItemTexts& texts, OutputFormat format, std::int64_t transactions)
    : texts_(texts),
      format_(format),
      transactions_(transactions),
      tails_(std::make_unique<std::atomic<std::uint64_t>[]>(kTails)),
      binomials_(kSmall * kSmall, 0),
      plain_(kSmall),
      quoted_(kSmall) {
  for (std::size_t i = 0; i < kTails; ++i) tails_[i].store(0, std::memory_order_relaxed);
  // Pascal's triangle: C(63, 31) < 2^63, every entry exact.
  for (std::size_t n = 0; n < kSmall; ++n) {
    binomials_[n * kSmall] = 1;
    for (std::size_t j = 1; j <= n; ++j)
      binomials_[n * kSmall + j] =
          binomials_[(n - 1) * kSmall + j - 1] + (j < n ? binomials_[(n - 1) * kSmall + j] : 0);
  }
  for (std::size_t n = 0; n < kSmall; ++n) {
    // A line of n items whose texts take b bytes: plain_[n] + b + tail.
    const std::uint64_t probe = n > 0 ? 1 : 0;
    plain_[n] = LineFormatter::lineBytes(format_, n, probe, false, 0) - probe;
    quoted_[n] = LineFormatter::lineBytes(format_, n, probe, true, 0) - probe;
  }
}

// C(n, j), exact, or kSaturated when it does not fit in 64 bits.
std::uint64_t LineSizes::binomial(std::size_t n, std::size_t j) const {
  if (j > n) return 0;
  if (n < kSmall) return binomials_[n * kSmall + j];
  j = std::min(j, n - j);
  // C(n, i + 1) = C(n, i) (n - i) / (i + 1): divided by their gcd first, the
  // product overflows only when the result would.
  std::uint64_t value = 1;
  for (std::size_t i = 0; i < j; ++i) {
    std::uint64_t factor = n - i, divisor = i + 1;
    const std::uint64_t g = std::gcd(value, divisor);
    value /= g;
    divisor /= g;
    factor /= divisor;
    value = mulAdd(value, factor, 0);
    if (value == kSaturated) return kSaturated;
  }
  return value;
}

std::uint32_t LineSizes::itemBytes(int item) const {
  return static_cast<std::uint32_t>(texts_.text(item).size());
}

bool LineSizes::itemQuoted(int item) const { return texts_.quotes(item); }

std::size_t LineSizes::tailBytes(std::int64_t support) const {
  const auto key = static_cast<std::uint64_t>(support) + 1;
  std::atomic<std::uint64_t>& entry = tails_[key % kTails];
  const std::uint64_t seen = entry.load(std::memory_order_relaxed);
  if (seen >> 8 == key) return seen & 0xff;
  char text[LineFormatter::kTailRoom];
  const auto length = static_cast<std::uint64_t>(
      LineFormatter::writeTail(text, format_, support, transactions_) - text);
  entry.store(key << 8 | length, std::memory_order_relaxed);
  return length;
}

std::uint64_t LineSizes::lineBytes(std::span<const int> items, std::int64_t support) const {
  std::uint64_t bytes = 0;
  bool quoted = false;
  for (int item : items) {
    bytes += itemBytes(item);
    quoted = quoted || itemQuoted(item);
  }
  return LineFormatter::lineBytes(format_, items.size(), bytes, quoted, tailBytes(support));
}

std::uint64_t LineSizes::groupBytes(const ItemsetGroup& g) const {
  const std::size_t m = g.extensions;
  if (g.maxSize < g.prefixItems || g.maxSize < g.minSize) return 0;
  const std::size_t last = std::min(m, g.maxSize - g.prefixItems);
  const std::size_t first = g.minSize > g.prefixItems ? g.minSize - g.prefixItems : 0;
  if (first > last) return 0;
  const std::size_t tail = tailBytes(g.support);
  const std::size_t unquotedExtensions = m - g.extensionsQuoted;
  std::uint64_t total = 0;
  for (std::size_t j = first; j <= last && total != kSaturated; ++j) {
    const std::size_t items = g.prefixItems + j;
    const std::uint64_t lines = binomial(m, j);
    // Lines that hold a given extension: C(m - 1, j - 1).
    const std::uint64_t holding = j > 0 ? binomial(m - 1, j - 1) : 0;
    if (lines == kSaturated || holding == kSaturated) return kSaturated;
    std::uint64_t plain = 0, quoted = 0;
    if (items < kSmall) {
      plain = plain_[items];
      quoted = quoted_[items];
    } else {
      const std::uint64_t probe = 1;
      plain = LineFormatter::lineBytes(format_, items, probe, false, 0) - probe;
      quoted = LineFormatter::lineBytes(format_, items, probe, true, 0) - probe;
    }
    const std::uint64_t quotedLines =
        g.prefixQuoted > 0 ? lines : lines - std::min(lines, binomial(unquotedExtensions, j));
    // Summed over the lines: P's bytes once per line, and each
    // extension's in the lines that hold it.
    total = mulAdd(lines, plain + tail + g.prefixBytes, total);
    total = mulAdd(holding, g.extensionBytes, total);
    total = mulAdd(quotedLines, quoted - plain, total);
  }
  return total;
}
