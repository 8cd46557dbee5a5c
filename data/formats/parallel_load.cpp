#include "data/formats/parallel_load.h"

#include <algorithm>

namespace apriori::data::formats::detail {
namespace {

// Below this a file is read on one thread: the threads would cost more
// than they save (see perf/formats_bench.cpp), and a small file must not
// get slower.
constexpr std::uint64_t kParallelFrom = std::uint64_t{4} << 20;
// The largest block when the size is chosen: the blocks of all threads are
// held until they are joined, but each costs a little to start.
constexpr std::uint64_t kLargestBlock = std::uint64_t{64} << 20;

std::uint64_t chosenBlockBytes(std::uint64_t size, int threads) {
  const auto perRound = static_cast<std::uint64_t>(threads) * kLargestBlock;
  const std::uint64_t blocks =
      static_cast<std::uint64_t>(threads) * ((size + perRound - 1) / perRound);
  return (size + blocks - 1) / blocks;
}

}  // namespace

std::optional<ParallelLoad> loadInBlocks(const BlockInput& input, const std::string& name,
                                         const FormatOptions& options, const LoadThreads& threads) {
  if (threads.threads < 2) return std::nullopt;
  const std::uint64_t size = input.size();
  if (threads.blockBytes == 0 && size < kParallelFrom) return std::nullopt;
  const std::uint64_t blockBytes =
      threads.blockBytes != 0 ? threads.blockBytes : chosenBlockBytes(size, threads.threads);
  if (size <= blockBytes) return std::nullopt;
  const std::vector<std::uint64_t> cuts = cutAtLines(input, blockBytes);
  if (cuts.size() < 3) return std::nullopt;
  switch (options.format) {
    case Format::numbers:
      return numbersInBlocks(input, cuts, name, options.separator, threads.threads);
    case Format::names:
      return namesInBlocks(input, cuts, name, options.separator, threads.threads);
    case Format::tidItem:
      return tidItemInBlocks(input, cuts, name, options, threads.threads);
    case Format::onehot:
      return onehotInBlocks(input, blockBytes, name, options.separator, threads.threads);
  }
  return std::nullopt;
}

}  // namespace apriori::data::formats::detail
