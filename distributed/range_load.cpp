/*
 * Loads a text file by byte ranges: each process parses the lines of its own range, then the
 * labels are merged into one numbering and, unless shares are kept, the rows are gathered into
 * every process. loadInRanges drives this and returns nothing when the file does not suit it, a
 * choice that must come out alike everywhere because collective steps follow. Reading, parsing and
 * merging each end in an agreed error. The exchanges first send counts, then size their buffers
 * from them, then send the data.
 */
#include "distributed/range_load.h"

#include <mpi.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/compression.h"
#include "data/formats/block_input.h"
#include "data/formats/parallel_load.h"
#include "data/formats/transaction_formats.h"
#include "distributed/byte_range.h"
#include "distributed/file_pass.h"
#include "distributed/share_reader.h"

namespace apriori::distributed {
namespace {

// Borrows the descriptor: it never closes it, so the descriptor must stay open as long as this
// object is used.
class FdInput : public data::formats::detail::BlockInput {
 public:
  FdInput(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t size() const override { return size_; }
  std::size_t readAt(std::uint64_t offset, std::span<char> to) const override {
    return distributed::readAt(fd_, offset, to);
  }

 private:
  int fd_;
  std::uint64_t size_;
};

// Needs begin <= end, as the difference is unsigned. A short read throws instead of returning a
// string padded with zero bytes.
std::string bytesAt(int fd, std::uint64_t begin, std::uint64_t end) {
  std::string bytes(static_cast<std::size_t>(end - begin), '\0');
  const std::size_t got = readAt(fd, begin, std::span<char>(bytes.data(), bytes.size()));
  if (got != bytes.size()) throw std::runtime_error("the file ended before its agreed size");
  return bytes;
}

// Every process's strings, in rank order.
std::vector<std::vector<std::string>> allGathered(const Communicator& comm,
                                                  const std::vector<std::string>& mine) {
  const auto processes = static_cast<std::size_t>(comm.size());
  // Strings travel as one joined text plus their lengths. With {"ab", "c"} on rank 0 and {"d"} on
  // rank 1 the counts are 2 and 1, the lengths 2, 1, 1 and the text "abcd", of which 3 bytes come
  // from rank 0 and 1 from rank 1.
  std::string text;
  std::vector<std::int64_t> lengths;
  std::vector<int> counts(processes);
  comm.beforeExchange("exchange the item labels", [&] {
    for (const std::string& s : mine) {
      text += s;
      lengths.push_back(static_cast<std::int64_t>(s.size()));
    }
  });
  int count = static_cast<int>(lengths.size());
  comm.duringExchange("exchange the item labels", [&] {
    MPI_Allgather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, MPI_COMM_WORLD);
  });
  // Rank r's strings are numbers at[r] to at[r + 1] - 1; the extra last entry is the total, and
  // MPI reads the others as displacements.
  std::vector<int> at(processes + 1, 0);
  for (std::size_t r = 0; r < processes; ++r) at[r + 1] = at[r] + counts[r];
  std::vector<std::int64_t> allLengths;
  comm.beforeExchange("exchange the item labels",
                      [&] { allLengths.resize(static_cast<std::size_t>(at.back())); });
  comm.duringExchange("exchange the item labels", [&] {
    MPI_Allgatherv(lengths.data(), count, MPI_INT64_T, allLengths.data(), counts.data(), at.data(),
                   MPI_INT64_T, MPI_COMM_WORLD);
  });
  std::vector<int> textCounts(processes), textAt(processes + 1, 0);
  for (std::size_t r = 0; r < processes; ++r) {
    std::int64_t bytes = 0;
    for (int k = at[r]; k < at[r + 1]; ++k) bytes += allLengths[static_cast<std::size_t>(k)];
    textCounts[r] = static_cast<int>(bytes);
    textAt[r + 1] = textAt[r] + textCounts[r];
  }
  std::string allText;
  comm.beforeExchange("exchange the item labels",
                      [&] { allText.resize(static_cast<std::size_t>(textAt.back())); });
  comm.duringExchange("exchange the item labels", [&] {
    MPI_Allgatherv(text.data(), static_cast<int>(text.size()), MPI_CHAR, allText.data(),
                   textCounts.data(), textAt.data(), MPI_CHAR, MPI_COMM_WORLD);
  });
  std::vector<std::vector<std::string>> all(processes);
  // Runs on across the ranks, since the joined text has no gaps between them.
  std::size_t pos = 0;
  for (std::size_t r = 0; r < processes; ++r) {
    for (int k = at[r]; k < at[r + 1]; ++k) {
      const auto n = static_cast<std::size_t>(allLengths[static_cast<std::size_t>(k)]);
      all[r].push_back(allText.substr(pos, n));
      pos += n;
    }
  }
  return all;
}

// The labels of every range merged in the reader's order (numbers by value,
// names by their bytes), and this range's ids in them.
void mergeLabels(const Communicator& comm, data::formats::Format format,
                 pipeline::LoadedInput& input) {
  std::vector<std::string> mine;
  for (int i = 0; i < input.labels.size(); ++i) mine.emplace_back(input.labels.label(i));
  const std::vector<std::vector<std::string>> all = allGathered(comm, mine);
  const bool numbers = format == data::formats::Format::numbers;
  std::vector<std::string> merged;
  std::vector<std::int64_t> values;
  // Numbers are sorted as values, so 9 comes before 10; as names, "10" would come before "9".
  if (numbers) {
    for (const auto& range : all) {
      for (const std::string& label : range) values.push_back(std::stoll(label));
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
  } else {
    for (const auto& range : all) merged.insert(merged.end(), range.begin(), range.end());
    std::sort(merged.begin(), merged.end());
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
  }
  // Maps this range's ids to merged ones. With own labels {"a", "c"} and "b" from another range
  // the merged order is a, b, c, so id is {0, 2} and the row 0 1 becomes 0 2. Every own label is
  // among the merged ones, so lower_bound finds it exactly.
  std::vector<int> id(mine.size());
  for (std::size_t i = 0; i < mine.size(); ++i) {
    id[i] =
        numbers
            ? static_cast<int>(std::lower_bound(values.begin(), values.end(), std::stoll(mine[i])) -
                               values.begin())
            : static_cast<int>(std::lower_bound(merged.begin(), merged.end(), mine[i]) -
                               merged.begin());
  }
  // The order is kept, so every row stays ascending.
  for (int& item : input.list.items) item = id[static_cast<std::size_t>(item)];
  // The sizes are taken here because the next statement moves the vectors away.
  input.list.numItems = static_cast<int>(numbers ? values.size() : merged.size());
  input.labels = numbers ? data::ItemLabels::numbers(std::move(values))
                         : data::ItemLabels::names(std::move(merged));
}

}  // namespace

// Replaces the list by all processes' rows in rank order, the same in each process. The item ids
// must already share one numbering, and `offsets` must hold at least its leading 0, as its size
// less one is the number of rows.
void gatherRows(const Communicator& comm, data::TransactionList& list) {
  const auto processes = static_cast<std::size_t>(comm.size());
  const auto rows = static_cast<int>(list.offsets.size() - 1);
  std::vector<int> lengths;
  std::vector<int> rowCounts(processes), itemCounts(processes);
  comm.beforeExchange("exchange the rows", [&] {
    lengths.resize(static_cast<std::size_t>(rows));
    // Lengths are sent instead of offsets because each process's offsets count from the start of
    // its own items.
    for (std::size_t t = 0; t < lengths.size(); ++t)
      lengths[t] = static_cast<int>(list.offsets[t + 1] - list.offsets[t]);
  });
  int items = static_cast<int>(list.items.size());
  comm.duringExchange("exchange the rows", [&] {
    MPI_Allgather(&rows, 1, MPI_INT, rowCounts.data(), 1, MPI_INT, MPI_COMM_WORLD);
    MPI_Allgather(&items, 1, MPI_INT, itemCounts.data(), 1, MPI_INT, MPI_COMM_WORLD);
  });
  std::vector<int> rowAt(processes + 1, 0), itemAt(processes + 1, 0);
  std::int64_t totalRows = 0, totalItems = 0;
  for (std::size_t r = 0; r < processes; ++r) {
    totalRows += rowCounts[r];
    totalItems += itemCounts[r];
    // The same in every process: all stop here alike.
    if (totalRows > INT_MAX || totalItems > INT_MAX) {
      throw PeerFailure("more rows or items than one exchange between processes takes");
    }
    rowAt[r + 1] = static_cast<int>(totalRows);
    itemAt[r + 1] = static_cast<int>(totalItems);
  }
  std::vector<int> allLengths, allItems;
  comm.beforeExchange("exchange the rows", [&] {
    allLengths.resize(static_cast<std::size_t>(totalRows));
    allItems.resize(static_cast<std::size_t>(totalItems));
  });
  comm.duringExchange("exchange the rows", [&] {
    MPI_Allgatherv(lengths.data(), rows, MPI_INT, allLengths.data(), rowCounts.data(), rowAt.data(),
                   MPI_INT, MPI_COMM_WORLD);
    MPI_Allgatherv(list.items.data(), items, MPI_INT, allItems.data(), itemCounts.data(),
                   itemAt.data(), MPI_INT, MPI_COMM_WORLD);
  });
  list.items = std::move(allItems);
  // Rebuilds the offsets as running sums: row lengths 2, 1 from rank 0 and 3 from rank 1 give 0,
  // 2, 3, 6.
  list.offsets.assign(allLengths.size() + 1, 0);
  for (std::size_t t = 0; t < allLengths.size(); ++t) {
    list.offsets[t + 1] = list.offsets[t] + static_cast<std::size_t>(allLengths[t]);
  }
}

// Counts "\n", "\r\n" and a lone "\r" as one end each: "a\r\nb\rc\n" has 3. A last line without an
// end is not counted.
std::int64_t lineEnds(std::string_view bytes) {
  std::int64_t ends = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
      ++ends;
    }
  }
  return ends;
}

std::optional<pipeline::LoadedInput> loadInRanges(const Communicator& comm,
                                                  const pipeline::RunRequest& request, int fd,
                                                  std::uint64_t size, bool keepShare) {
  const data::formats::Format format = request.format.format;
  // Keeping shares lifts the conditions on processes and threads, but not the others. Each value
  // tested has to be the same in all processes.
  if ((!keepShare && (comm.size() < kRangesFrom || request.threads > 1)) ||
      format == data::formats::Format::tidItem || request.stated.transactions ||
      request.stated.items || size == 0) {
    return std::nullopt;
  }
  const FdInput file(fd, size);
  // The processes read the same bytes (agreed): each decides alike.
  std::string first(data::input::kMagicBytes, '\0');
  // A file shorter than the magic bytes yields fewer, and the string is cut to what was read.
  first.resize(file.readAt(0, std::span<char>(first.data(), first.size())));
  // Compressed bytes cannot be divided at line starts.
  if (data::input::compressionOf(first) != data::input::Compression::none) return std::nullopt;
  const std::uint64_t header =
      format == data::formats::Format::onehot
          ? data::formats::detail::onehotHeaderEnd(file, request.format.separator)
          : 0;
  if (header >= size) return std::nullopt;

  // This process's range of the rows after the header.
  const data::ReadAt read = [&file](std::uint64_t at, std::span<char> to) {
    return file.readAt(at, to);
  };
  // Nominal borders fall anywhere in a line, so both ends move forward to a line start. A line
  // that crosses a border thus goes whole to the process in whose share it begins.
  const ByteRange nominal = nominalShare(size - header, comm.rank(), comm.size());
  const std::uint64_t begin = data::lineStartAtOrAfter(header + nominal.begin, size, read);
  const std::uint64_t end = comm.rank() + 1 == comm.size()
                                ? size
                                : data::lineStartAtOrAfter(header + nominal.end, size, read);
  std::string bytes;
  // With lines longer than a share a range may be empty; the max keeps the length from going below
  // zero.
  std::string error = comm.runAgreed([&] { bytes = bytesAt(fd, begin, std::max(begin, end)); });
  if (!error.empty()) return pipeline::LoadedInput{{}, {}, request.input + ": " + error};
  // Only the file's start may hold a byte order mark: a range that starts
  // with its bytes would have them left out by a reader.
  const bool mark = comm.rank() > 0 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
  // One process that finds the mark sends them all back to the caller, so none is left alone in
  // the collective steps below.
  if (comm.firstRankWhere(mark) < comm.size()) return std::nullopt;

  const std::int64_t before = comm.sumOfLowerRanks(lineEnds(bytes));
  // onehot: the header, then the range, read as a file of its own.
  if (header > 0) bytes.insert(0, bytesAt(fd, 0, header));
  data::formats::LoadedTransactions loaded;
  error = comm.runAgreed([&] {
    loaded = data::formats::parseTransactions(bytes, request.input, request.format,
                                              {request.threads, 0});
    // The swap releases the text's memory, which clear() need not do, before the labels and rows
    // are exchanged.
    std::string().swap(bytes);
    // Thrown so that runAgreed makes one process's parse error the outcome of all.
    if (!loaded.ok()) throw std::runtime_error(renumberLine(loaded.error, request.input, before));
  });
  pipeline::LoadedInput input;
  if (!error.empty()) {
    input.error = error;
    return input;
  }
  input.list = std::move(loaded.list);
  input.labels = std::move(loaded.labels);
  input.error = comm.runAgreed([&] {
    // The header's columns are every process's labels already.
    if (format != data::formats::Format::onehot) mergeLabels(comm, format, input);
    // The merge comes first, so gathered rows already use the common ids. With keepShare the list
    // holds only this range's rows, though numItems and the labels cover the whole file.
    if (!keepShare) gatherRows(comm, input.list);
  });
  if (!input.error.empty()) input.error = request.input + ": " + input.error;
  return input;
}

}  // namespace apriori::distributed
