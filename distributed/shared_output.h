// Where the itemsets of a search split between processes go once every
// process has recorded its units (work_handout.h, EclatData::recordEach):
// the processes agree on every unit's byte count, and each writes its own
// units at their offsets in one shared file with MPI-IO, replayed from the
// records by eclat itself (EclatData::write) into regions of that file; or
// the units go, in their order, into the receiver of the process that
// writes (kept for the checker or the rules, counted, or streamed).
#pragma once

#include <mpi.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "distributed/collective.h"
#include "mining/itemset_receiver.h"
#include "results/item_texts.h"
#include "results/line_sizes.h"
#include "results/output_format.h"

namespace apriori::data {
class ItemLabels;
}  // namespace apriori::data

namespace apriori::distributed {

// How the itemsets are written: the run's labels, form and transactions,
// as the one writer of itemsets (results/) formats and sizes them.
class ItemsetForm {
 public:
  ItemsetForm(const data::ItemLabels& labels, results::OutputFormat format,
              std::int64_t transactions, results::CsvNames names);
  const results::ItemTexts& texts() const { return texts_; }
  const results::LineSizes& sizes() const { return sizes_; }
  results::OutputFormat format() const { return format_; }
  std::int64_t transactions() const { return transactions_; }

 private:
  results::ItemTexts texts_;
  results::OutputFormat format_;
  std::int64_t transactions_;
  results::LineSizes sizes_;
};

// The shared file's regions, for EclatData::write: each formats its
// itemsets and writes them at `start` + its offset, in pieces of about
// 1 MB, with MPI_File_write_at, or with pwrite on `fd` where every process
// sees the one file system of one machine (no lock: the threads write at
// once); a region that does not get exactly its bytes, or a write that
// fails, is an error (the first is kept).
class FileRegions final : public mining::OffsetOutput {
 public:
  // `fd` -1: through `file`, MPI-IO.
  FileRegions(MPI_File file, int fd, const std::string& path, std::uint64_t start,
              const ItemsetForm& form);
  ~FileRegions();

  const mining::ItemsetSizer& sizer() const override { return form_.sizes(); }
  bool reserve(std::uint64_t) override { return true; }
  mining::ItemsetReceiver::Part& region(std::uint64_t offset, std::uint64_t bytes) override;
  void endRegion(mining::ItemsetReceiver::Part& region) override;

  std::string error() const;
  std::uint64_t written() const;
  // One piece at `at`; false once anything failed. Any thread.
  bool put(std::uint64_t at, std::string_view bytes);

 private:
  class Region;
  void fail(const std::string& error);

  bool putAt(std::uint64_t at, std::string_view bytes);  // with pwrite

  MPI_File file_;
  int fd_;
  std::string path_;
  std::uint64_t start_;
  const ItemsetForm& form_;
  mutable std::mutex mutex_;  // the regions, the error, and the MPI calls
  std::vector<std::unique_ptr<Region>> regions_;
  std::vector<Region*> idle_;
  std::string error_;
  std::uint64_t written_ = 0;
};

// One process's units, each as eclat recorded it, with the unit's number
// (-1: branch 0, the root's own itemsets, rank 0's); `bytes` its size.
struct RankUnit {
  int index = 0;
  std::uint64_t bytes = 0;
};

// Collective: agrees on every unit's size (one MPI_Allreduce over
// `unitCount` + 1 slots) and returns, for each of this process's units in
// `mine`, its offset from the first itemset's byte.
std::vector<std::uint64_t> agreeOnOffsets(const Communicator& comm,
                                          const std::vector<RankUnit>& mine, int unitCount);

// Collective: every unit's itemsets (`packed[k]` for mine[k], as
// size, support, items), in output order, delivered into out.first() of
// rank 0 (and of every process when `everyone`), then closed. Returns the
// agreed error, or empty. Each unit's transfer follows an agreement that
// every process has its buffer, so a receiver that fails (memory for
// what it keeps) stops every process at the next unit.
std::string deliverInOrder(const Communicator& comm, const std::vector<RankUnit>& mine,
                           std::vector<std::vector<int>>& packed, int unitCount,
                           mining::ItemsetReceiver& out, bool everyone);

// Regions that keep their itemsets packed, for replaying a recording in
// order on one thread (EclatData::write with one thread).
class PackedRegions final : public mining::OffsetOutput {
 public:
  explicit PackedRegions(const ItemsetForm& form) : form_(form) {}
  const mining::ItemsetSizer& sizer() const override { return form_.sizes(); }
  bool reserve(std::uint64_t) override { return true; }
  mining::ItemsetReceiver::Part& region(std::uint64_t, std::uint64_t) override { return part_; }
  void endRegion(mining::ItemsetReceiver::Part&) override {}
  // What was delivered since the last take().
  std::vector<int> take() { return std::move(part_.ints); }
  std::uint64_t itemsets() const { return part_.count; }

 private:
  struct Packed final : mining::ItemsetReceiver::Part {
    void add(std::span<const int> items, std::int64_t support) override;
    std::vector<int> ints;
    std::uint64_t count = 0;
  };
  const ItemsetForm& form_;
  Packed part_;
};

}  // namespace apriori::distributed
