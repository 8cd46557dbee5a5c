/*
 * Carries the itemsets of a split search to their destination, by two paths. For a shared file,
 * agreeOnOffsets turns unit sizes into offsets, and FileRegions hands out a Region per byte range,
 * which formats into its own buffer and writes pieces through put; the first error is kept under
 * mutex_ and stops later writes. For a receiver, PackedRegions::Packed stores itemsets as plain
 * ints, and deliverInOrder moves them unit by unit in output order. Both agreeOnOffsets and
 * deliverInOrder are collective, so every process must call them with the same unitCount.
 */
#include "distributed/shared_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "data/item_labels.h"
#include "results/byte_buffer.h"
#include "results/line_formatter.h"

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
  // A short write is followed by another try for the rest, whose errno names the cause: with room
  // for 100 of 300 bytes, the first pwrite returns 100 and the second fails with the disk's error.
  // If all bytes go through, the general text stays.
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

// Walks records of size, support, items: 2 9 4 7 1 5 3 gives items 4 7 with support 9, then item 3
// with support 5. The span points into packed, so visit must copy what it keeps.
template <class Visit>
void forEachPacked(std::span<const int> packed, Visit visit) {
  for (std::size_t at = 0; at + 2 <= packed.size();) {
    const auto size = static_cast<std::size_t>(packed[at]);
    visit(packed.subspan(at + 2, size), packed[at + 1]);
    at += 2 + size;
  }
}

}  // namespace

// sizes_ is built from texts_, so texts_ must stay declared before it.
ItemsetForm::ItemsetForm(const data::ItemLabels& labels, results::OutputFormat format,
                         std::int64_t transactions, results::CsvNames names)
    : texts_(labels, format, names),
      format_(format),
      transactions_(transactions),
      sizes_(texts_, format, transactions) {}

// A range of the file: its itemsets formatted as the one writer formats
// them, written where the range lies.
class FileRegions::Region final : public mining::ItemsetReceiver::Part {
 public:
  explicit Region(FileRegions& owner)
      : owner_(owner),
        lines_(owner.form_.texts(), owner.form_.format(), owner.form_.transactions()) {}

  void open(std::uint64_t at, std::uint64_t bytes) {
    at_ = at;
    end_ = at + bytes;
    bytes_.clear();
  }
  void add(std::span<const int> items, std::int64_t support) override {
    lines_.append(items, support, bytes_);
    if (bytes_.size() >= kPiece) put();
  }
  // The rest written; false when the range did not get exactly its bytes.
  bool close() {
    // A piece that could not be written leaves at_ behind end_, and so does a region given fewer
    // bytes than were counted.
    put();
    return at_ == end_;
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;
  void put() {
    if (bytes_.empty()) return;
    // Never past the range: that would overwrite the next one.
    if (bytes_.size() > end_ - at_) {
      at_ = end_ + 1;
    } else if (owner_.put(at_, bytes_.view())) {
      at_ += bytes_.size();
    }
    // Emptied after a failed write too: add cannot report one, so the buffer stays small and the
    // owner keeps the error.
    bytes_.clear();
  }

  FileRegions& owner_;
  results::LineFormatter lines_;
  results::ByteBuffer bytes_;
  std::uint64_t at_ = 0, end_ = 0;
};

FileRegions::FileRegions(MPI_File file, int fd, const std::string& path, std::uint64_t start,
                         const ItemsetForm& form)
    : file_(file), fd_(fd), path_(path), start_(start), form_(form) {}

// Defined here because regions_ destroys Region, which the header only declares.
FileRegions::~FileRegions() = default;

mining::ItemsetReceiver::Part& FileRegions::region(std::uint64_t offset, std::uint64_t bytes) {
  Region* region = nullptr;
  {
    // The lock covers the lists alone. A Region taken from idle_ belongs to one caller until
    // endRegion, so there are only as many as were open at once.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (idle_.empty()) {
      regions_.push_back(std::make_unique<Region>(*this));
      idle_.push_back(regions_.back().get());
    }
    region = idle_.back();
    idle_.pop_back();
  }
  region->open(start_ + offset, bytes);
  return *region;
}

void FileRegions::endRegion(mining::ItemsetReceiver::Part& part) {
  auto& region = static_cast<Region&>(part);
  // close runs before the lock is taken, since put and fail lock mutex_ themselves. After a failed
  // write, fail keeps that first error and drops this message.
  if (!region.close()) fail("a range of the itemsets did not get the bytes counted for it");
  const std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(&region);
}

bool FileRegions::putAt(std::uint64_t at, std::string_view bytes) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!error_.empty()) return false;
  }
  for (std::size_t done = 0; done < bytes.size();) {
    // pwrite names its own position and leaves the descriptor's alone, so threads can share fd_
    // without the lock.
    const ssize_t n =
        pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail(n < 0 ? std::strerror(errno) : "fewer bytes written than asked");
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  written_ += bytes.size();
  return true;
}

bool FileRegions::put(std::uint64_t at, std::string_view bytes) {
  if (fd_ >= 0) return putAt(at, bytes);
  // Held through the MPI calls, so the threads make them one at a time; errors below go straight
  // into error_, as fail would lock again.
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!error_.empty()) return false;
  for (std::size_t done = 0; done < bytes.size();) {
    // MPI counts are int, so one call takes at most 2^30 bytes.
    const int n = static_cast<int>(std::min<std::size_t>(bytes.size() - done, 1 << 30));
    MPI_Status status;
    const int code = MPI_File_write_at(file_, static_cast<MPI_Offset>(at + done),
                                       bytes.data() + done, n, MPI_BYTE, &status);
    int written = 0;
    if (code == MPI_SUCCESS) MPI_Get_count(&status, MPI_BYTE, &written);
    if (code != MPI_SUCCESS || written != n) {
      // written is 0 after a failed call and the count after a short one, so the system is asked
      // from the first byte not known to be written.
      const std::string reason =
          systemReason(path_, at + done + static_cast<std::uint64_t>(written),
                       bytes.substr(done + static_cast<std::size_t>(written)));
      error_ = code != MPI_SUCCESS ? mpiError(code) + " (" + reason + ")" : reason;
      return false;
    }
    done += static_cast<std::size_t>(n);
    written_ += static_cast<std::uint64_t>(n);
  }
  return true;
}

void FileRegions::fail(const std::string& error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (error_.empty()) error_ = error;
}

std::string FileRegions::error() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

std::uint64_t FileRegions::written() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}

void PackedRegions::Packed::add(std::span<const int> items, std::int64_t support) {
  ints.push_back(static_cast<int>(items.size()));
  // Supports count transactions, of which a list holds at most INT_MAX.
  ints.push_back(static_cast<int>(support));
  ints.insert(ints.end(), items.begin(), items.end());
  // take() leaves count alone, so it totals all itemsets added.
  ++count;
}

std::vector<std::uint64_t> agreeOnOffsets(const Communicator& comm,
                                          const std::vector<RankUnit>& mine, int unitCount) {
  // Slot 0: branch 0; slot u + 1: unit u.
  std::vector<std::int64_t> sizes;
  comm.beforeExchange("agree on the itemsets' offsets", [&] {
    // A process fills only its own units' slots, and the zeros elsewhere make the sum each unit's
    // size, as long as one process alone holds a unit.
    sizes.assign(static_cast<std::size_t>(unitCount) + 1, 0);
    for (const RankUnit& unit : mine) {
      sizes[static_cast<std::size_t>(unit.index + 1)] = static_cast<std::int64_t>(unit.bytes);
    }
  });
  comm.duringExchange("agree on the itemsets' offsets", [&] {
    MPI_Allreduce(MPI_IN_PLACE, sizes.data(), static_cast<int>(sizes.size()), MPI_INT64_T, MPI_SUM,
                  MPI_COMM_WORLD);
  });
  // Slots of 7, 10, 20 and 5 bytes give 0, 7, 17 and 37, so unit 1, in slot 2, starts at 17.
  std::vector<std::uint64_t> before(sizes.size(), 0);
  for (std::size_t s = 1; s < sizes.size(); ++s) {
    before[s] = before[s - 1] + static_cast<std::uint64_t>(sizes[s - 1]);
  }
  std::vector<std::uint64_t> offsets;
  for (const RankUnit& unit : mine)
    offsets.push_back(before[static_cast<std::size_t>(unit.index + 1)]);
  return offsets;
}

std::string deliverInOrder(const Communicator& comm, const std::vector<RankUnit>& mine,
                           std::vector<std::vector<int>>& packed, int unitCount,
                           mining::ItemsetReceiver& out, bool everyone) {
  const char* const exchange =
      everyone ? "send the itemsets to every process" : "send the itemsets to rank 0";
  const auto slots = static_cast<std::size_t>(unitCount) + 1;
  const bool receives = everyone || comm.rank() == 0;
  mining::ItemsetReceiver::Part& part = out.first();
  const auto add = [&part](std::span<const int> items, std::int64_t support) {
    part.add(items, support);
  };
  std::string error = comm.runAgreed([&] {
    // Who recorded each unit and its length (slot 0: branch 0, rank 0's),
    // in every process, so that all take the same steps below.
    std::vector<std::int64_t> known;
    std::vector<int> local;
    comm.beforeExchange(exchange, [&] {
      known.assign(2 * slots, 0);
      local.assign(slots, -1);
      for (std::size_t k = 0; k < mine.size(); ++k) {
        const auto slot = static_cast<std::size_t>(mine[k].index + 1);
        // The first half of known holds owners, the second lengths. A unit nobody recorded sums to
        // owner 0 and length 0 and passes through as empty.
        known[slot] = comm.rank();
        known[slots + slot] = static_cast<std::int64_t>(packed[k].size());
        local[slot] = static_cast<int>(k);
      }
    });
    comm.duringExchange(exchange, [&] {
      MPI_Allreduce(MPI_IN_PLACE, known.data(), static_cast<int>(known.size()), MPI_INT64_T,
                    MPI_SUM, MPI_COMM_WORLD);
    });
    std::vector<int> incoming;
    for (std::size_t slot = 0; slot < slots; ++slot) {
      const auto from = static_cast<int>(known[slot]);
      const std::int64_t length = known[slots + slot];
      const bool own = from == comm.rank() && local[slot] >= 0;
      std::vector<int>& unit = own ? packed[static_cast<std::size_t>(local[slot])] : incoming;
      if (own && receives && !everyone) {
        forEachPacked(unit, add);
        std::vector<int>().swap(unit);
        continue;
      }
      // Every process skips the exchange for these units, which keeps their calls in step.
      if (from == 0 && !everyone) continue;  // rank 0's own, done above
      // One unit at a time from its owner, to rank 0 or to every process:
      // the buffer first, agreed on, then the transfer.
      comm.beforeExchange(exchange, [&] {
        if (!own && receives) unit.resize(static_cast<std::size_t>(length));
      });
      comm.duringExchange(exchange, [&] {
        for (std::int64_t done = 0; done < length;) {
          // Counts are int; all processes cut the same length into the same steps, so their calls
          // pair up.
          const int n = static_cast<int>(std::min<std::int64_t>(length - done, INT_MAX / 2));
          if (everyone) {
            MPI_Bcast(unit.data() + done, n, MPI_INT, from, MPI_COMM_WORLD);
          } else if (own) {
            MPI_Send(unit.data() + done, n, MPI_INT, 0, 4, MPI_COMM_WORLD);
          } else if (comm.rank() == 0) {
            MPI_Recv(unit.data() + done, n, MPI_INT, from, 4, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
          }
          done += n;
        }
      });
      // A receiver that fails here (memory for what it keeps) stops the
      // others at the next unit's agreement.
      if (receives) forEachPacked(unit, add);
      // Swapping frees the memory, which clear would keep, so a receiver holds one incoming unit
      // at a time.
      std::vector<int>().swap(unit);
    }
  });
  // Closed after a failed delivery too, and in processes that received nothing.
  out.close(part);
  return error;
}

}  // namespace apriori::distributed
