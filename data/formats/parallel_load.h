// Reading a plain input on several threads: cut into blocks at line starts
// (block_input.h), each block parsed by the serial reader of its format into
// rows of its own, the item counts (numbers) or name tables (names) merged in
// file order, then the rows joined and renumbered (row_join.h); tid-item's
// pairs likewise, grouped into transactions once merged; onehot's rows after
// its header, read first. The result is
// the serial reader's: the same rows, ids, labels and messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/formats/block_input.h"
#include "data/formats/block_parse.h"
#include "data/formats/format_options.h"
#include "data/formats/transaction_formats.h"

namespace apriori::data::formats::detail {

struct ParallelLoad {
  LoadedTransactions loaded;
  std::optional<std::uint64_t> endedAt;  // the input ended before its size
};

// Takes into `result` what stopped the parse of the blocks: where the input
// ended early (no error then: the caller reads it again), or the first
// error. False when the parse stopped.
inline bool tookParse(const BlockParse& parsed, ParallelLoad& result) {
  result.endedAt = parsed.endedAt;
  if (parsed.ok()) return true;
  result.loaded.error = parsed.endedAt ? "" : parsed.error;
  return false;
}

// Nothing when the input is better read serially: one thread, a format read
// on one thread only, or too few bytes for more than one block.
std::optional<ParallelLoad> loadInBlocks(const BlockInput& input, const std::string& name,
                                         const FormatOptions& options, const LoadThreads& threads);

// The readers of the formats that are read on several threads; `cuts` as
// cutAtLines gives them.
ParallelLoad numbersInBlocks(const BlockInput& input, const std::vector<std::uint64_t>& cuts,
                             const std::string& name, char separator, int threads);
// Nothing when the header may lie beyond the first block: then read serially.
std::optional<ParallelLoad> tidItemInBlocks(const BlockInput& input,
                                            const std::vector<std::uint64_t>& cuts,
                                            const std::string& name, const FormatOptions& options,
                                            int threads);
// Just past the line end of a onehot table's header, the first line that is
// not blank (only spaces and tabs that do not separate, after a byte order
// mark at the start), or the input's size when there is none: where rows
// may be cut into blocks (or shared out between processes).
std::uint64_t onehotHeaderEnd(const BlockInput& input, char separator);

// Its header first, on one thread, then its rows in blocks of `blockBytes`.
ParallelLoad onehotInBlocks(const BlockInput& input, std::uint64_t blockBytes,
                            const std::string& name, char separator, int threads);
ParallelLoad namesInBlocks(const BlockInput& input, const std::vector<std::uint64_t>& cuts,
                           const std::string& name, char separator, int threads);

}  // namespace apriori::data::formats::detail
