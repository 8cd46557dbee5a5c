// How a checker reads a results file back (itemsets, rules): the form it was
// written in, whether its csv cells may carry the spreadsheet guard, what its
// relative supports are relative to, and the longest line it may hold.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "results/formatting.h"
#include "results/output_format.h"

namespace apriori::results {

// The longest line any results file may hold whatever its transactions: no
// file of ordinary items comes near it, and memory stays bounded by it
// whatever the input. longestResultLine() raises it for very long names.
inline constexpr std::size_t kMaxResultLine = std::size_t{16} << 20;

struct ReadForm {
  OutputFormat format = OutputFormat::text;
  // csv: guarded cells are read without their guard (raw: read as they are).
  CsvNames names = CsvNames::guarded;
  // Itemsets in csv and jsonl: each relativeSupport must be support / this
  // (below 1: not compared).
  std::int64_t transactions = 0;
  // Lines beyond this are refused: no writer of results of these
  // transactions writes one (results/read/result_lines.h).
  std::size_t maxLine = kMaxResultLine;
  // The bytes read so far are added here, for a progress display (may be null).
  std::atomic<std::uint64_t>* bytesRead = nullptr;
};

}  // namespace apriori::results
