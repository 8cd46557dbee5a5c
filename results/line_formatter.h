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

 private:
  struct Tail {
    std::int64_t support;
    std::uint32_t length;
    char text[92];
  };
  static constexpr std::size_t kTails = 256;

  const Tail& tail(std::int64_t support);
  void extend(std::span<const int> items, std::size_t from);

  const ItemTexts& texts_;
  OutputFormat format_;
  std::int64_t transactions_;

  // The previous itemset: its items, the end of its first k items' text in
  // line_ (ends_[k]), and how many of those need csv quotes (quoted_[k]).
  std::vector<int> items_;
  std::vector<std::size_t> ends_{0};
  std::vector<std::uint32_t> quoted_{0};
  std::size_t depth_ = 0;
  ByteBuffer line_;
  std::unique_ptr<Tail[]> tails_;
};
