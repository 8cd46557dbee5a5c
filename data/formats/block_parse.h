// Parsing the blocks of an input (block_input.h) on several threads, each
// block on its own with the reader of its format, and the one error the
// serial reader would give: the first in file order, with the file's line.
// A block does not know how many lines come before it until the blocks
// before it are parsed, so a failed block is parsed once more, alone, with
// that count: the message is then the serial reader's, byte for byte, and a
// file without faults is never walked twice.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "data/formats/block_input.h"
#include "data/formats/reading.h"

namespace apriori::data::formats::detail {

struct BlockParse {
  std::vector<std::int64_t> lines;  // lines ended in each block
  std::string error;                // the first error in file order, or empty
  // Where the input ended, when a block found it before its end.
  std::optional<std::uint64_t> endedAt;
  bool ok() const { return error.empty() && !endedAt; }
};

// parse(BlockLines&, block, LineCount) parses block `block` into the caller's
// slot for it and returns its error (empty when it has none).
// `linesBefore`: the lines of the input before the first block.
template <class Parse>
BlockParse parseBlocks(const BlockInput& input, const std::vector<std::uint64_t>& cuts,
                       const std::string& name, int threads, Parse parse,
                       std::int64_t linesBefore = 0) {
  const std::size_t count = cuts.size() - 1;
  BlockParse result;
  result.lines.assign(count, 0);
  std::vector<std::string> errors(count);
  std::vector<std::optional<std::uint64_t>> ended(count);
  // Blocks after a failed one need not be parsed: the first failure wins.
  std::atomic<std::size_t> firstFailed{std::numeric_limits<std::size_t>::max()};
  const auto blocks = static_cast<long>(count);
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
  for (long b = 0; b < blocks; ++b) {
    const auto k = static_cast<std::size_t>(b);
    if (k > firstFailed.load(std::memory_order_relaxed)) continue;
    try {
      BlockLines lines(input, cuts[k], cuts[k + 1]);
      errors[k] = parse(lines, k, LineCount{0, &result.lines[k]});
      ended[k] = lines.endedAt();
    } catch (const std::bad_alloc&) {
      errors[k] = outOfMemory(name);
    }
    if (!errors[k].empty() || ended[k]) {
      std::size_t seen = firstFailed.load();
      while (k < seen && !firstFailed.compare_exchange_weak(seen, k)) {
      }
    }
  }
  const std::size_t failed = firstFailed.load();
  if (failed >= count) return result;
  if (ended[failed]) {
    result.endedAt = ended[failed];
    return result;
  }
  result.error = std::move(errors[failed]);
  if (result.error == outOfMemory(name)) return result;
  std::int64_t before = linesBefore;
  for (std::size_t k = 0; k < failed; ++k) before += result.lines[k];
  try {
    BlockLines lines(input, cuts[failed], cuts[failed + 1]);
    std::int64_t ignored = 0;
    std::string again = parse(lines, failed, LineCount{before, &ignored});
    // The same bytes give the same error; a file that changed meanwhile is
    // told by its own check.
    if (!again.empty()) result.error = std::move(again);
  } catch (const std::bad_alloc&) {
    result.error = outOfMemory(name);
  }
  return result;
}

}  // namespace apriori::data::formats::detail
