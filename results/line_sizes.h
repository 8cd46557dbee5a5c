// The exact length of the lines the itemset writer gives, without writing
// them: for the designs that count their output before writing it at
// offsets (mining/itemset_receiver.h, OffsetOutput).
//
// Driven by the same tables as the writer: each item's text from ItemTexts
// and the arithmetic of a line from LineFormatter, so that what is counted
// is what is written. A group of lines (a prefix P with every subset of the
// extensions E, within a size range) is counted in closed form over the
// subset sizes j: C(|E|, j) lines of |P| + j items, whose extension texts
// add up to C(|E| - 1, j - 1) times the texts of E, and in csv the lines
// without a quoted item, C(|E| - q, j) of them when P has none, are the
// ones without quotes. A line whose first item is guarded (csv) is quoted
// and a byte longer: all of them when P's first item is, and otherwise,
// with an empty P, those that start at a guarded extension, C(|E| - 1 - k,
// j - 1) of them for the extension at k.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "mining/itemset_receiver.h"
#include "results/item_texts.h"
#include "results/output_format.h"

namespace apriori::results {

class LineSizes final : public mining::ItemsetSizer {
 public:
  // `texts` must outlive this; `transactions` as for LineFormatter.
  LineSizes(const ItemTexts& texts, OutputFormat format, std::int64_t transactions);

  std::uint32_t itemBytes(int item) const override;
  bool itemQuoted(int item) const override;
  bool itemGuarded(int item) const override;
  std::uint64_t groupBytes(const mining::ItemsetGroup& group) const override;
  // The length of one line (what LineFormatter::append adds for it).
  std::uint64_t lineBytes(std::span<const int> items, std::int64_t support) const;

 private:
  std::size_t tailBytes(std::int64_t support) const;

  const ItemTexts& texts_;
  OutputFormat format_;
  std::int64_t transactions_;
  // The length of what follows the items, per support: (support + 1) << 8 |
  // length, 0 for none; shared by every thread, each entry written whole.
  static constexpr std::size_t kTails = 4096;
  std::unique_ptr<std::atomic<std::uint64_t>[]> tails_;
  // For lines of n < kSmall items: C(n, j), and the length of a line less
  // its items' texts and what follows them: plain, quoted, guarded.
  static constexpr std::size_t kSmall = 64;
  std::vector<std::uint64_t> binomials_;  // C(n, j) at n * kSmall + j
  std::vector<std::uint64_t> plain_, quoted_, guarded_;
  // The same for lines of any size.
  void lengths(std::size_t items, std::uint64_t& plain, std::uint64_t& quoted,
               std::uint64_t& guarded) const;
  void computeLengths(std::size_t items, std::uint64_t& plain, std::uint64_t& quoted,
                      std::uint64_t& guarded) const;
  std::uint64_t binomial(std::size_t n, std::size_t j) const;
};

}  // namespace apriori::results
