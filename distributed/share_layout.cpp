#include "distributed/share_layout.h"

#include <mpi.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "mining/parallel.h"

namespace apriori::distributed {
namespace {

template <class Word>
MPI_Datatype wordType() {
  return sizeof(Word) == 2 ? MPI_UINT16_T : MPI_UINT32_T;
}

// Every process's block of rows as the exchange carries them: per row its
// length, then its ranks, descending, in words of `Word`.
template <class Word>
SharedLayout exchange(const Communicator& comm, const data::TransactionList& share, int threads) {
  const auto processes = static_cast<std::size_t>(comm.size());
  const auto items = static_cast<std::size_t>(std::max(0, share.numItems));
  const auto rows = static_cast<std::size_t>(share.numTransactions());

  // Each block's count of every item, and its rows and cells.
  std::vector<std::int32_t> mine(items, 0);
  for (const int item : share.items) ++mine[static_cast<std::size_t>(item)];
  std::vector<std::int32_t> counts;
  std::vector<std::int64_t> blocks(2 * processes);
  comm.beforeExchange("exchange the item counts", [&] { counts.resize(items * processes); });
  const std::int64_t sizes[2] = {static_cast<std::int64_t>(rows),
                                 static_cast<std::int64_t>(share.items.size())};
  comm.duringExchange("exchange the item counts", [&] {
    MPI_Allgather(sizes, 2, MPI_INT64_T, blocks.data(), 2, MPI_INT64_T, MPI_COMM_WORLD);
    MPI_Allgather(mine.data(), static_cast<int>(items), MPI_INT32_T, counts.data(),
                  static_cast<int>(items), MPI_INT32_T, MPI_COMM_WORLD);
  });
  std::vector<std::int32_t>().swap(mine);

  // Where each block goes: the same in every process, so every process
  // stops alike when the whole does not fit one exchange (int counts).
  std::vector<int> words(processes), at(processes + 1, 0);
  std::vector<std::size_t> firstRow(processes + 1, 0), firstCell(processes + 1, 0);
  for (std::size_t p = 0; p < processes; ++p) {
    const std::int64_t blockWords = blocks[2 * p] + blocks[2 * p + 1];
    firstRow[p + 1] = firstRow[p] + static_cast<std::size_t>(blocks[2 * p]);
    firstCell[p + 1] = firstCell[p] + static_cast<std::size_t>(blocks[2 * p + 1]);
    if (static_cast<std::int64_t>(at[p]) + blockWords > INT_MAX || firstRow[p + 1] > INT_MAX) {
      throw PeerFailure("more rows or items than one exchange between processes takes");
    }
    words[p] = static_cast<int>(blockWords);
    at[p + 1] = at[p] + words[p];
  }

  SharedLayout result;
  mining::EclatLayout& layout = result.layout;
  const auto rank = static_cast<std::size_t>(comm.rank());
  result.firstRow = firstRow[rank];
  result.rows = rows;
  // Ranks by ascending support, ties by item number, as buildEclatLayout.
  std::vector<std::uint64_t> keys(items);
  for (std::size_t i = 0; i < items; ++i) {
    std::uint64_t support = 0;
    for (std::size_t p = 0; p < processes; ++p)
      support += static_cast<std::uint64_t>(counts[p * items + i]);
    keys[i] = support << 32 | i;
  }
  std::sort(keys.begin(), keys.end());
  layout.itemOfRank.resize(items);
  layout.tidStart.resize(items + 1);
  layout.tidStart[0] = 0;
  for (std::size_t r = 0; r < items; ++r) {
    layout.itemOfRank[r] = static_cast<int>(static_cast<std::uint32_t>(keys[r]));
    layout.tidStart[r + 1] = layout.tidStart[r] + static_cast<std::size_t>(keys[r] >> 32);
  }
  std::vector<std::uint64_t>().swap(keys);
  std::vector<Word> rankOfItem(items);
  for (std::size_t r = 0; r < items; ++r)
    rankOfItem[static_cast<std::size_t>(layout.itemOfRank[r])] = static_cast<Word>(r);

  mining::LayoutArray<Word> stream;
  comm.beforeExchange("exchange the rows",
                      [&] { stream.resize(static_cast<std::size_t>(at[processes])); });
  // This block, in place in the whole.
  Word* out = stream.data() + at[rank];
  for (std::size_t t = 0; t < rows; ++t) {
    const std::span<const int> row = share.transaction(static_cast<int>(t));
    *out++ = static_cast<Word>(row.size());
    Word* begin = out;
    // Descending; rows are short: an insertion sort.
    for (const int item : row) {
      const Word r = rankOfItem[static_cast<std::size_t>(item)];
      Word* at = out++;
      for (; at != begin && at[-1] < r; --at) *at = at[-1];
      *at = r;
    }
  }
  comm.duringExchange("exchange the rows", [&] {
    MPI_Allgatherv(MPI_IN_PLACE, 0, MPI_DATATYPE_NULL, stream.data(), words.data(), at.data(),
                   wordType<Word>(), MPI_COMM_WORLD);
  });

  // The rows and tid lists of every block, each block on a thread: block
  // p's stretch of rank r's list follows the blocks before it.
  const std::size_t allRows = firstRow[processes];
  const std::size_t cells = firstCell[processes];
  layout.rowStart.resize(allRows + 1);
  layout.rowRanks.resize(cells);
  layout.tids.resize(cells);
  layout.rowStart[allRows] = cells;
  std::vector<std::size_t> next(processes * items);
  for (std::size_t r = 0; r < items; ++r) {
    const auto item = static_cast<std::size_t>(layout.itemOfRank[r]);
    std::size_t cursor = layout.tidStart[r];
    for (std::size_t p = 0; p < processes; ++p) {
      next[p * items + r] = cursor;
      cursor += static_cast<std::size_t>(counts[p * items + item]);
    }
  }
  std::vector<std::int32_t>().swap(counts);
  std::size_t* rowStart = layout.rowStart.data();
  int* ranks = layout.rowRanks.data();
  std::uint32_t* tids = layout.tids.data();
  mining::parallelFor(processes, cells >= mining::kParallelCells ? threads : 1, 1,
                      [&](std::size_t p) {
                        std::size_t* cursor = next.data() + p * items;
                        const Word* in = stream.data() + at[p];
                        std::size_t cell = firstCell[p];
                        for (std::size_t t = firstRow[p]; t < firstRow[p + 1]; ++t) {
                          rowStart[t] = cell;
                          const std::size_t length = *in++;
                          for (std::size_t k = 0; k < length; ++k) {
                            const std::size_t r = *in++;
                            ranks[cell++] = static_cast<int>(r);
                            tids[cursor[r]++] = static_cast<std::uint32_t>(t);
                          }
                        }
                      });
  return result;
}

}  // namespace

SharedLayout layoutFromShares(const Communicator& comm, const data::TransactionList& share,
                              int threads) {
  // One width in every process: numItems is the same everywhere.
  if (share.numItems < 65536) return exchange<std::uint16_t>(comm, share, threads);
  return exchange<std::uint32_t>(comm, share, threads);
}

}  // namespace apriori::distributed
