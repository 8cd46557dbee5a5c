#include "results/line_sizes.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "results/line_formatter.h"

namespace apriori::results {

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
      quoted_(kSmall),
      guarded_(kSmall) {
  for (std::size_t i = 0; i < kTails; ++i) tails_[i].store(0, std::memory_order_relaxed);
  // Pascal's triangle: C(63, 31) < 2^63, every entry exact.
  for (std::size_t n = 0; n < kSmall; ++n) {
    binomials_[n * kSmall] = 1;
    for (std::size_t j = 1; j <= n; ++j)
      binomials_[n * kSmall + j] =
          binomials_[(n - 1) * kSmall + j - 1] + (j < n ? binomials_[(n - 1) * kSmall + j] : 0);
  }
  for (std::size_t n = 0; n < kSmall; ++n) computeLengths(n, plain_[n], quoted_[n], guarded_[n]);
}

void LineSizes::lengths(std::size_t items, std::uint64_t& plain, std::uint64_t& quoted,
                        std::uint64_t& guarded) const {
  if (items >= kSmall) return computeLengths(items, plain, quoted, guarded);
  plain = plain_[items];
  quoted = quoted_[items];
  guarded = guarded_[items];
}

void LineSizes::computeLengths(std::size_t items, std::uint64_t& plain, std::uint64_t& quoted,
                               std::uint64_t& guarded) const {
  // A line of n items whose texts take b bytes: plain + b + what follows
  // (in modular arithmetic: the empty text line's plain is -1).
  const std::uint64_t probe = items > 0 ? 1 : 0;
  plain = LineFormatter::lineBytes(format_, items, probe, false, false, 0) - probe;
  quoted = LineFormatter::lineBytes(format_, items, probe, true, false, 0) - probe;
  guarded = LineFormatter::lineBytes(format_, items, probe, false, true, 0) - probe;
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

bool LineSizes::itemGuarded(int item) const { return texts_.guarded(item); }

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
  const bool guarded = !items.empty() && itemGuarded(items[0]);
  return LineFormatter::lineBytes(format_, items.size(), bytes, quoted, guarded,
                                  tailBytes(support));
}

std::uint64_t LineSizes::groupBytes(const mining::ItemsetGroup& g) const {
  const std::size_t m = g.extensions;
  if (g.maxSize < g.prefixItems || g.maxSize < g.minSize) return 0;
  const std::size_t last = std::min(m, g.maxSize - g.prefixItems);
  const std::size_t first = g.minSize > g.prefixItems ? g.minSize - g.prefixItems : 0;
  if (first > last) return 0;
  const std::size_t tail = tailBytes(g.support);
  // With an empty P: for each extension, whether it is quoted or guarded,
  // and how many unquoted ones come after it.
  struct First {
    bool quoted, guarded;
    std::size_t unquotedAfter;
  };
  std::vector<First> firsts;
  if (g.prefixItems == 0) {
    firsts.resize(m);
    std::size_t unquoted = 0;
    for (std::size_t k = m; k-- > 0;) {
      const int item = g.extensionItems[k];
      firsts[k] = {itemQuoted(item), itemGuarded(item), unquoted};
      if (!firsts[k].quoted) ++unquoted;
    }
  }
  const std::size_t unquotedExtensions = m - g.extensionsQuoted;
  std::uint64_t total = 0;
  for (std::size_t j = first; j <= last && total != kSaturated; ++j) {
    const std::size_t items = g.prefixItems + j;
    const std::uint64_t lines = binomial(m, j);
    // Lines that hold a given extension: C(m - 1, j - 1).
    const std::uint64_t holding = j > 0 ? binomial(m - 1, j - 1) : 0;
    if (lines == kSaturated || holding == kSaturated) return kSaturated;
    std::uint64_t plain = 0, quoted = 0, guarded = 0;
    lengths(items, plain, quoted, guarded);
    // The lines by their quoting: guarded first item, else a quoted item,
    // else plain.
    std::uint64_t guardedLines = 0, plainLines = 0;
    if (g.prefixItems > 0) {
      guardedLines = g.firstGuarded ? lines : 0;
      plainLines = g.firstGuarded || g.prefixQuoted > 0 ? 0 : binomial(unquotedExtensions, j);
    } else if (j == 0) {
      plainLines = lines;  // the empty line: nothing to quote
    } else {
      for (std::size_t k = 0; k < m; ++k) {
        const std::uint64_t starting = binomial(m - 1 - k, j - 1);  // lines that start at k
        if (firsts[k].guarded) {
          guardedLines = mulAdd(1, starting, guardedLines);
        } else if (!firsts[k].quoted) {
          plainLines = mulAdd(1, binomial(firsts[k].unquotedAfter, j - 1), plainLines);
        }
      }
    }
    if (guardedLines == kSaturated || plainLines == kSaturated) return kSaturated;
    const std::uint64_t quotedLines = lines - std::min(lines, guardedLines + plainLines);
    // Summed over the lines: P's bytes once per line, each extension's in
    // the lines that hold it, and each line's own length by its quoting.
    total = mulAdd(lines, g.prefixBytes, total);
    total = mulAdd(holding, g.extensionBytes, total);
    total = mulAdd(plainLines, plain + tail, total);
    total = mulAdd(quotedLines, quoted + tail, total);
    total = mulAdd(guardedLines, guarded + tail, total);
  }
  return total;
}

}  // namespace apriori::results
