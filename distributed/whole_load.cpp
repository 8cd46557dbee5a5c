/*
 * Gives every process a loaded input by one of three paths: a broadcast from rank 0 for standard
 * input, an exchange of byte ranges, or a full read in each process. A named file must first pass
 * three checks in order, opening, size and checksum, and a failure returns before the next step
 * begins. The steps are collective, so all processes must take the same branches; errors are
 * therefore agreed before any process returns on them.
 */
#include "distributed/whole_load.h"

#include <mpi.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "distributed/checksum.h"
#include "distributed/file_pass.h"
#include "distributed/range_load.h"
#include "distributed/share_agreement.h"
#include "distributed/share_reader.h"

namespace apriori::distributed {
namespace {

// The length goes first so that the receivers can resize before the data arrives. MPI counts are
// int, so the data goes in parts of at most INT_MAX / 8 = 268435455 elements, which also keeps a
// part of 8-byte elements below INT_MAX bytes: 300000000 elements go as 268435455 and 31564545.
// `type` must describe T.
template <class T>
void broadcastVector(const Communicator& comm, std::vector<T>& values, MPI_Datatype type) {
  std::uint64_t size = values.size();
  MPI_Bcast(&size, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  comm.beforeExchange("receive the rows from standard input", [&] {
    if (comm.rank() != 0) values.resize(size);
  });
  comm.duringExchange("receive the rows from standard input", [&] {
    for (std::uint64_t done = 0; done < size;) {
      const int n = static_cast<int>(std::min<std::uint64_t>(size - done, INT_MAX / 8));
      MPI_Bcast(values.data() + done, n, type, 0, MPI_COMM_WORLD);
      done += static_cast<std::uint64_t>(n);
    }
  });
}

// The checksum of every byte of the open file, read in order.
std::uint64_t checksumOf(int fd, std::uint64_t size) {
  Checksum sum;
  std::vector<char> buffer(std::size_t{1} << 20);
  for (std::uint64_t at = 0; at < size;) {
    // Reads stay within `size` even if the file has grown; a short read ends the loop with its
    // bytes already in the sum.
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
    const std::size_t got = readAt(fd, at, std::span<char>(buffer.data(), want));
    sum.update(std::string_view(buffer.data(), got));
    if (got < want) break;
    at += got;
  }
  return sum.value();
}

}  // namespace

// Broadcasts pair up by their order, so every process must make them in this sequence. Labels
// travel as one run of characters plus their lengths: "ab" and "c" become "abc" with 2 and 1, cut
// again at 0 and 2. With `numbers`, each label must parse as a 64-bit integer, or std::stoll
// throws.
void broadcastInput(const Communicator& comm, pipeline::LoadedInput& input, bool numbers) {
  data::TransactionList& list = input.list;
  std::vector<std::uint64_t> offsets;
  comm.beforeExchange("receive the rows from standard input",
                      [&] { offsets.assign(list.offsets.begin(), list.offsets.end()); });
  broadcastVector(comm, offsets, MPI_UINT64_T);
  broadcastVector(comm, list.items, MPI_INT);
  list.numItems = static_cast<int>(comm.broadcast(list.numItems, 0));
  std::vector<char> text;
  std::vector<std::uint64_t> lengths;
  comm.beforeExchange("receive the rows from standard input", [&] {
    if (comm.rank() != 0) return;
    for (int i = 0; i < input.labels.size(); ++i) {
      const std::string_view label = input.labels.label(i);
      text.insert(text.end(), label.begin(), label.end());
      lengths.push_back(label.size());
    }
  });
  broadcastVector(comm, text, MPI_CHAR);
  broadcastVector(comm, lengths, MPI_UINT64_T);
  if (comm.rank() == 0) return;
  list.offsets.assign(offsets.begin(), offsets.end());
  std::size_t at = 0;
  std::vector<std::string> names;
  std::vector<std::int64_t> values;
  for (const std::uint64_t length : lengths) {
    std::string label(text.data() + at, length);
    at += length;
    if (numbers) {
      values.push_back(std::stoll(label));
    } else {
      names.push_back(std::move(label));
    }
  }
  input.labels = numbers ? data::ItemLabels::numbers(std::move(values))
                         : data::ItemLabels::names(std::move(names));
}

pipeline::LoadedInput loadEverywhere(const Communicator& comm, const pipeline::RunRequest& request,
                                     const std::function<void()>& afterSizeAgreement, bool* share) {
  if (share != nullptr) *share = false;
  pipeline::LoadedInput input;
  const bool numbers = request.format.format == data::formats::Format::numbers;
  if (request.input == "-") {
    // Only rank 0 reads; the others have an empty error and nothing to throw. The lambda replaces
    // `input` as a whole, and the agreed message is stored into it afterwards.
    input.error = comm.runAgreed([&] {
      if (comm.rank() == 0) input = pipeline::loadInput(request);
      if (!input.error.empty()) throw std::runtime_error(input.error);
    });
    if (!input.error.empty()) return input;
    input.error = comm.runAgreed([&] { broadcastInput(comm, input, numbers); });
    return input;
  }
  ShareFile file;
  std::string error;
  const bool opened = file.open(request.input, error);
  // A process that could not open the file still joins this collective call, as the others would
  // otherwise wait for it.
  const FileAgreement sizes = agreeOnFile(comm, opened, file.size());
  if (sizes.firstFailure < comm.size()) {
    input.error = comm.broadcast(error, sizes.firstFailure);
    return input;
  }
  if (sizes.smallest != sizes.largest) {
    input.error = request.input + ": the processes see different sizes (" +
                  std::to_string(sizes.smallest) + " and " + std::to_string(sizes.largest) +
                  " bytes); every node needs the same file: a shared file system or identical "
                  "copies, unchanged during the run";
    return input;
  }
  if (afterSizeAgreement) afterSizeAgreement();
  std::uint64_t checksum = 0;
  input.error = comm.runAgreed([&] {
    try {
      checksum = checksumOf(file.descriptor(), file.size());
    } catch (const std::system_error& failure) {
      throw std::runtime_error(request.input +
                               ": cannot read the file: " + failure.code().message());
    }
  });
  if (!input.error.empty()) return input;
  input.error = agreeOnContent(comm, request.input, checksum, file.size());
  if (!input.error.empty()) return input;
  // An empty result falls through to the full read below, with *share still false.
  if (std::optional<pipeline::LoadedInput> ranges =
          loadInRanges(comm, request, file.descriptor(), file.size(), share != nullptr)) {
    if (share != nullptr) *share = true;
    return std::move(*ranges);
  }
  input.error = comm.runAgreed([&] {
    input = pipeline::loadInput(request);
    if (!input.error.empty()) throw std::runtime_error(input.error);
  });
  return input;
}

}  // namespace apriori::distributed
