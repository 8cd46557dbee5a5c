// A onehot table on several threads (parallel_load.h): the header, the
// file's first line that is not blank, is read first on its own; then the
// rows after it, in blocks, each knowing the header. The rows' items are the
// header's ids already, so the join only places them.
#include <climits>
#include <string>

#include "data/formats/block_parse.h"
#include "data/formats/parallel_load.h"
#include "data/formats/readers.h"
#include "data/formats/row_join.h"

namespace apriori::data::formats::detail {
namespace {

constexpr std::size_t kLookBytes = 65536;

}  // namespace

std::uint64_t onehotHeaderEnd(const BlockInput& input, char separator) {
  std::string bytes;
  // Gives the byte at i, reading further as needed, or -1 past the end. The cast keeps bytes from
  // 0x80 up positive, so that none is taken for the end.
  const auto byteAt = [&](std::size_t i) -> int {
    while (i >= bytes.size()) {
      const std::size_t had = bytes.size();
      bytes.resize(had + kLookBytes);
      const std::size_t got = input.readAt(had, std::span<char>(bytes).subspan(had));
      // Cut back to what arrived, since the size is also the offset of the next read; a short read
      // just goes round again.
      bytes.resize(had + got);
      if (got == 0) return -1;
    }
    return static_cast<unsigned char>(bytes[i]);
  };
  std::size_t i = 0;
  if (byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF) i = 3;
  bool blank = true;
  for (;; ++i) {
    const int c = byteAt(i);
    if (c < 0) return input.size();
    if (c == '\n' || c == '\r') {
      // A blank line ended by \r\n passes here twice, once for each byte.
      if (blank) continue;
      // For "a,b\r\n" this gives 5, for "a,b\n" 4; a \n left behind would start the rows with a
      // line of its own.
      return i + 1 + (c == '\r' && byteAt(i + 1) == '\n' ? 1 : 0);
    }
    // With a tab as separator, a line of one tab is two empty cells and so not blank.
    if ((c != ' ' && c != '\t') || c == static_cast<unsigned char>(separator)) blank = false;
  }
}

ParallelLoad onehotInBlocks(const BlockInput& input, std::uint64_t blockBytes,
                            const std::string& name, char separator, int threads) {
  ParallelLoad result;
  const std::uint64_t headerBytes = onehotHeaderEnd(input, separator);
  std::int64_t headerLines = 0;
  OnehotRows first;
  {
    BlockLines lines(input, 0, headerBytes);
    // `headerLines` also counts blank lines above the header, which the rows' line numbers need.
    first = readOnehotRows(lines.blocks(), name, separator, nullptr, LineCount{0, &headerLines});
    result.endedAt = lines.endedAt();
  }
  // In these cases no rows are left to cut into blocks, or none can be read, so the header's walk
  // is the whole result.
  if (result.endedAt || !first.loaded.ok() || !first.headerRead || headerBytes == input.size()) {
    result.loaded = std::move(first.loaded);
    return result;
  }
  const std::vector<std::uint64_t> cuts = cutAtLines(input, blockBytes, headerBytes);
  const std::size_t count = cuts.size() - 1;
  std::vector<OnehotRows> rows(count);
  const BlockParse parsed = parseBlocks(
      input, cuts, name, threads,
      [&](BlockLines& lines, std::size_t k, LineCount lineCount) {
        // The blocks share this header while they are parsed, so `first` must stay unchanged until
        // then.
        rows[k] = readOnehotRows(lines.blocks(), name, separator, &first.header, lineCount);
        return rows[k].loaded.error;
      },
      headerLines);
  if (!tookParse(parsed, result)) return result;
  LoadedTransactions& loaded = result.loaded;
  loaded.labels = std::move(first.loaded.labels);
  loaded.firstSeen = std::move(first.loaded.firstSeen);
  std::vector<TransactionList> lists;
  lists.reserve(count);
  std::int64_t linesBefore = headerLines;
  for (std::size_t k = 0; k < count; ++k) {
    for (const std::int64_t line : rows[k].loaded.rowLines) {
      loaded.rowLines.push_back(line + linesBefore);
    }
    linesBefore += parsed.lines[k];
    lists.push_back(std::move(rows[k].loaded.list));
    rows[k] = OnehotRows{};
  }
  if (loaded.rowLines.size() > static_cast<std::size_t>(INT_MAX)) {
    // A fresh result, so that the labels and row lines gathered so far do not go out with the
    // error.
    ParallelLoad tooMany;
    tooMany.loaded.error = tooManyLines(name);
    return tooMany;
  }
  // The visitor sorted each row by id when its line ended, so the ids pass unchanged and unsorted
  // here.
  joinRows(lists, loaded.list, threads, false, [](std::size_t, int id) { return id; });
  // Taken from the labels, so an item that no row holds still counts.
  loaded.list.numItems = loaded.labels.size();
  return result;
}

}  // namespace apriori::data::formats::detail
