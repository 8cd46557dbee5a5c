// Turns itemsets into lines of one output format, one after another, fast.
//
// Consecutive itemsets of a depth-first or lexicographic stream share
// leading items, so the text of the previous itemset's items is kept and
// only the items after the shared prefix are added. The text after the
// items (support, relative support) is kept per support in a small table,
// since the same supports come again and again; numbers are written with
// std::to_chars.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "results/byte_buffer.h"
#include "results/item_texts.h"
#include "results/output_format.h"

namespace apriori::results {

class LineFormatter {
 public:
  // `transactions`: what a relative support is relative to (0 writes 0).
  LineFormatter(const ItemTexts& texts, OutputFormat format, std::int64_t transactions);

  // Appends the line of one itemset to `out`. An item that has no text (out
  // of range) throws std::out_of_range, before anything is appended.
  void append(std::span<const int> items, std::int64_t support, ByteBuffer& out);
  // Frees the memory the next itemsets would have reused.
  void release();

  // What a file of this format starts with: the csv header line, or "".
  static std::string_view header(OutputFormat format);

  // The arithmetic of a line's length, for writers that must know it before
  // writing (results/line_sizes.h): what follows the items for `support`,
  // written at `at` (room for kTailRoom bytes), returning its end; and the
  // length of a line of `items` items whose texts (ItemTexts::text, each
  // with its separator) add up to `itemBytes`, in csv with a quoted item or
  // not and its first item guarded or not (ItemTexts::quotes, guarded),
  // when what follows the items is `tailBytes` long.
  static constexpr std::size_t kTailRoom = 84;
  static char* writeTail(char* at, OutputFormat format, std::int64_t support,
                         std::int64_t transactions);
  static std::uint64_t lineBytes(OutputFormat format, std::size_t items, std::uint64_t itemBytes,
                                 bool quoted, bool guarded, std::size_t tailBytes);

 private:
  // What follows the items for one support. The longest (jsonl) is 76
  // bytes; text has room for what std::to_chars may be given (84) and for
  // copying the longest in steps of kPad (80). A thousand supports are kept,
  // as a depth-first search comes back to the same supports again and again.
  struct Tail {
    std::int64_t support;
    std::uint32_t length;
    char text[kTailRoom];
  };
  static constexpr std::size_t kTails = 1024;
  // The previous itemset's first k items: the last of them, where their
  // text ends in line_, and how many of them need csv quotes.
  struct Level {
    std::size_t end;
    int item;
    std::uint32_t quoted;
  };

  Tail& tail(std::int64_t support) {
    Tail& entry = tails_[static_cast<std::uint64_t>(support) % kTails];
    if (entry.support != support) fill(entry, support);
    return entry;
  }
  void fill(Tail& entry, std::int64_t support);
  void grow(std::size_t depth, std::size_t lineBytes);

  const ItemTexts& texts_;
  OutputFormat format_;
  std::int64_t transactions_;

  // levels_[k] for k = 0 .. depth_ describes the previous itemset; room for
  // levels_.size() - 1 items.
  std::vector<Level> levels_;
  std::size_t depth_ = 0;
  // The previous itemset's items' text, each with its separator in front;
  // kPad bytes of room are always left after the end.
  std::unique_ptr<char[]> line_;
  std::size_t lineCapacity_ = 0;
  std::unique_ptr<Tail[]> tails_;
};

}  // namespace apriori::results
