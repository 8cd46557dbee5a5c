#include "distributed/shared_output.h"

#include <fcntl.h>
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string_view>

#include "pipeline/stopwatch.h"

namespace apriori::distributed {
namespace {

std::string mpiError(int code) {
  char text[MPI_MAX_ERROR_STRING];
  int length = 0;
  MPI_Error_string(code, text, &length);
  return std::string(text, static_cast<std::size_t>(length));
}

// Why the bytes of a failed write cannot go at `at`: MPI-IO may say only
// that fewer bytes were written, so the system is asked by a write of its
// own at the same place (a full disk, a file size limit).
std::string systemReason(const std::string& path, std::uint64_t at, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  std::string reason = "fewer bytes written than asked";
  while (!bytes.empty()) {
    const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) reason = std::strerror(errno);
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    at += static_cast<std::uint64_t>(n);
  }
  close(fd);
  return reason;
}

// Writes `bytes` at `at`; the error, or empty.
std::string writeAt(MPI_File handle, const std::string& path, std::uint64_t at,
                    std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const int n = static_cast<int>(std::min<std::size_t>(bytes.size() - done, 1 << 30));
    MPI_Status status;
    const int code = MPI_File_write_at(handle, static_cast<MPI_Offset>(at + done),
                                       bytes.data() + done, n, MPI_BYTE, &status);
    int written = 0;
    if (code == MPI_SUCCESS) MPI_Get_count(&status, MPI_BYTE, &written);
    if (code != MPI_SUCCESS || written != n) {
      const std::string reason =
          systemReason(path, at + done + static_cast<std::uint64_t>(written),
                       bytes.substr(done + static_cast<std::size_t>(written)));
      return code != MPI_SUCCESS ? mpiError(code) + " (" + reason + ")" : reason;
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

SharedWrite writeShared(const Communicator& comm, const RankUnits& units, const SharedFile& file) {
  SharedWrite result;
  Stopwatch clock;
  // Slot 0: the root's own itemsets; slot u + 1: unit u.
  std::vector<TextUnit*> texts;
  std::vector<int> slots;
  if (units.rootText != nullptr) {
    texts.push_back(units.rootText);
    slots.push_back(0);
  }
  for (const WorkHandout::Unit& unit : *units.units) {
    texts.push_back(unit.text.get());
    slots.push_back(unit.index + 1);
  }
  result.error = comm.runAgreed([&] {
    for (TextUnit* text : texts) {
      std::string error;
      if (!text->finish(error)) throw std::runtime_error(error);
    }
  });
  result.formatting = clock.lap();
  if (!result.error.empty()) return result;

  std::vector<std::int64_t> sizes(static_cast<std::size_t>(units.unitCount) + 1, 0);
  for (std::size_t k = 0; k < texts.size(); ++k) {
    sizes[static_cast<std::size_t>(slots[k])] = static_cast<std::int64_t>(texts[k]->bytes());
  }
  MPI_Allreduce(MPI_IN_PLACE, sizes.data(), static_cast<int>(sizes.size()), MPI_INT64_T, MPI_SUM,
                MPI_COMM_WORLD);
  std::vector<std::uint64_t> offsets(sizes.size() + 1, file.start);
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    offsets[s + 1] = offsets[s] + static_cast<std::uint64_t>(sizes[s]);
  }

  MPI_File handle = MPI_FILE_NULL;
  std::string error;
  const int opened =
      MPI_File_open(MPI_COMM_WORLD, file.path.c_str(), MPI_MODE_WRONLY, MPI_INFO_NULL, &handle);
  if (opened != MPI_SUCCESS) error = mpiError(opened);
  if (!(result.error = comm.agreeOnError(error)).empty()) {
    result.error = "cannot open " + file.path + ": " + result.error;
    return result;
  }
  for (std::size_t k = 0; k < texts.size() && error.empty(); ++k) {
    std::uint64_t at = offsets[static_cast<std::size_t>(slots[k])];
    for (const std::string& chunk : texts[k]->chunks()) {
      if (!(error = writeAt(handle, file.path, at, chunk)).empty()) break;
      at += chunk.size();
      result.bytes += chunk.size();
    }
    texts[k]->release();
  }
  const int closed = MPI_File_close(&handle);
  if (error.empty() && closed != MPI_SUCCESS) error = mpiError(closed);
  if (!error.empty()) {
    error = "cannot write the itemsets (rank " + std::to_string(comm.rank()) + "): " + error;
  }
  result.error = comm.agreeOnError(error);
  result.writing = clock.lap();
  return result;
}

std::string deliverInOrder(const Communicator& comm, const RankUnits& units, ItemsetReceiver& out,
                           bool everyone) {
  // Who mined each unit: the units were handed out as processes asked.
  std::vector<int> owner(static_cast<std::size_t>(units.unitCount), 0);
  for (const WorkHandout::Unit& unit : *units.units) {
    owner[static_cast<std::size_t>(unit.index)] = comm.rank();
  }
  MPI_Allreduce(MPI_IN_PLACE, owner.data(), units.unitCount, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
  const bool receives = everyone || comm.rank() == 0;
  ItemsetReceiver::Part& part = out.first();
  std::string error = comm.runAgreed([&] {
    const auto add = [&part](std::span<const int> items, std::int64_t support) {
      part.add(items, support);
    };
    std::size_t mine = 0;
    std::vector<int> packed;
    // Unit -1: the root's own itemsets, rank 0's.
    for (int u = -1; u < units.unitCount; ++u) {
      const int from = u < 0 ? 0 : owner[static_cast<std::size_t>(u)];
      if (from == comm.rank()) {
        packed =
            u < 0 ? (units.rootPacked != nullptr ? units.rootPacked->joined() : std::vector<int>())
                  : (*units.units)[mine++].items->joined();
      }
      if (from == comm.rank() && receives && !everyone) {
        PackedItemsets::forEachIn(packed, add);
        continue;
      }
      // One unit at a time from its owner: to rank 0, or to every process.
      auto length = static_cast<std::int64_t>(packed.size());
      if (everyone) {
        MPI_Bcast(&length, 1, MPI_INT64_T, from, MPI_COMM_WORLD);
      } else if (from == comm.rank()) {
        MPI_Send(&length, 1, MPI_INT64_T, 0, 3, MPI_COMM_WORLD);
      } else if (comm.rank() == 0) {
        MPI_Recv(&length, 1, MPI_INT64_T, from, 3, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      } else {
        continue;
      }
      packed.resize(static_cast<std::size_t>(length));
      for (std::int64_t done = 0; done < length;) {
        const int n = static_cast<int>(std::min<std::int64_t>(length - done, INT_MAX / 2));
        if (everyone) {
          MPI_Bcast(packed.data() + done, n, MPI_INT, from, MPI_COMM_WORLD);
        } else if (from == comm.rank()) {
          MPI_Send(packed.data() + done, n, MPI_INT, 0, 4, MPI_COMM_WORLD);
        } else {
          MPI_Recv(packed.data() + done, n, MPI_INT, from, 4, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        }
        done += n;
      }
      if (receives) PackedItemsets::forEachIn(packed, add);
    }
  });
  out.close(part);
  return error;
}

}  // namespace apriori::distributed
