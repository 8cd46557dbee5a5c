// What the first of the eclat design's two passes keeps of the output that
// goes to a destination taking bytes at offsets (mining/itemset_receiver.h,
// OffsetOutput), so that the second pass writes every range where it belongs
// without searching again.
//
// The first pass is the search itself, on every thread, with its parts cut
// as always (team.h). The part the output starts with is delivered
// as it comes (streamed); every other part keeps, instead of text:
// - its exact byte count, summed node by node in closed form (ItemsetSizer);
// - a record of each node, a few bytes: its depth, its item, its support, the
//   perfect extensions it adds and whether it delivers (maximal);
// - every so many bytes or records, a checkpoint: where the next record
//   starts, the bytes before it, and the walk's state there (the prefix's
//   items and perfect extensions, the depth where each came), itself a
//   record among the others.
// The records stay in memory up to a budget for all parts together; beyond
// it they go, in pieces, to a temporary file (record_file.h), so that
// the memory of a search does not grow with its output, however large.
// The parts in their order, each cut at its checkpoints, are intervals of
// the one-thread depth-first walk; their offsets are sums of the byte
// counts before them. The second pass replays any interval from its
// checkpoint, on any thread: the same itemsets, formatted into a region at
// its offset.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "mining/designs/eclat/combinations.h"
#include "mining/designs/eclat/record_file.h"
#include "mining/itemset_receiver.h"
#include "mining/miner.h"

namespace apriori::mining {

// How often a recorded part takes a checkpoint: after this many bytes of
// output or this many records since the last one, whichever comes first,
// and each at least 1/share of the part's bytes or records so far (0: no
// share). The share keeps a part's checkpoints to some thousands, where
// fixed steps would take a few bytes of memory for every 64 KB of output:
// a range is never shorter than its share of the output anyway.
struct RecordSpacing {
  std::uint64_t bytes = std::uint64_t{64} << 10;
  std::uint64_t records = 4096;
  std::uint64_t share = 1024;
};

// 64 MB, or less where memory is short: a sixteenth of the address-space
// limit (ulimit -v) or of the physical memory, if less.
std::size_t recordBudget();

// Where a recording keeps its records: in memory up to `budget` bytes for
// all its parts together, beyond that in a temporary file, moved there in
// pieces of about `chunk` bytes.
struct RecordStorage {
  std::size_t budget = recordBudget();
  std::size_t chunk = std::size_t{256} << 10;
  std::string directory;  // of the temporary file; "" takes $TMPDIR, or /tmp
};

// On cache lines of its own, as each part is: every walker reads the
// recording at every node, and the walker of a part writes it at every node.
class alignas(64) Recording final : public ItemsetReceiver {
 public:
  using Spacing = RecordSpacing;
  using Storage = RecordStorage;

  class alignas(64) Part final : public ItemsetReceiver::Part {
   public:
    // The streamed part hands its itemsets on; a recorded part takes none.
    void add(std::span<const int> items, std::int64_t support) override;

    // True when the node about to be recorded should start at a checkpoint.
    bool wantsCheckpoint(const Spacing& spacing) const {
      if (checkpoints_.empty()) return true;
      const Checkpoint& last = checkpoints_.back();
      const std::uint64_t share = spacing.share;
      return bytes_ - last.bytes >= std::max(spacing.bytes, share == 0 ? 0 : bytes_ / share) ||
             records_ - last.records >=
                 std::max(spacing.records, share == 0 ? 0 : records_ / share);
    }
    // The walk at the parent of the next node: its items (item numbers),
    // perfect extensions (ranks), and marks[k] = how many of those the
    // prefix of k items had, for k = 0 .. items.size().
    void checkpoint(std::span<const int> items, std::span<const int> perfect,
                    std::span<const std::size_t> marks);
    // The node at `depth` (items of its prefix, itself included) of item
    // `rank`, adding `perfect` to the extensions; `delivers` (maximal: its
    // itemset is one), `bytes` of output.
    void node(std::size_t depth, int rank, std::uint32_t support, std::span<const int> perfect,
              bool delivers, std::uint64_t bytes);

    std::uint64_t bytes() const { return bytes_; }
    // The memory its open piece and its checkpoints hold (the pieces kept
    // whole are the owner's to count).
    std::size_t memory() const {
      return log_.capacity() + checkpoints_.capacity() * sizeof(Checkpoint);
    }

   private:
    friend class Recording;
    struct Checkpoint {
      std::uint64_t log = 0;      // where its state starts, then its first record
      std::uint64_t bytes = 0;    // of the part's output, before it
      std::uint64_t records = 0;  // before it
    };
    // A piece of the records, from `start` in the part's whole log: in
    // memory (`bytes`), or `length` bytes at `file` in the temporary file.
    struct Piece {
      std::uint64_t start = 0, length = 0;
      std::vector<unsigned char> bytes;
      std::uint64_t file = 0;
    };
    void put(std::uint64_t value);
    std::uint64_t position() const { return logStart_ + log_.size(); }
    // Ends the open piece: kept in memory within the owner's budget, else
    // stored; `more`: another one follows.
    void seal(bool more);
    // Hands the records in [from, to) of the log to `records`, piece by
    // piece, in order; `buffer` holds what comes back from the file.
    template <class Records>
    void read(std::uint64_t from, std::uint64_t to, std::vector<unsigned char>& buffer,
              Records&& records) const;

    Recording* owner_ = nullptr;
    Part* next_ = nullptr;
    bool streamed_ = false;
    bool closed_ = false;
    std::uint64_t bytes_ = 0;
    std::uint64_t records_ = 0;
    std::vector<Piece> pieces_;       // sealed, in order
    std::vector<unsigned char> log_;  // the open piece, from logStart_
    std::uint64_t logStart_ = 0;
    std::vector<Checkpoint> checkpoints_;
  };

  // A range of a part between two of its checkpoints, at `offset` after the
  // streamed part's bytes.
  struct Range {
    const Part* part = nullptr;
    std::size_t from = 0, to = 0;  // checkpoints; to = the part's count: up to its end
    std::uint64_t offset = 0, bytes = 0;
  };

  // The streamed part hands its itemsets on to receiver.first(), and
  // closes it when it is closed.
  explicit Recording(ItemsetReceiver& receiver, Storage storage = {});
  // Every part recorded, the first one too.
  explicit Recording(Storage storage = {});
  ~Recording() override;

  ItemsetReceiver::Part& first() override { return *first_; }
  std::vector<ItemsetReceiver::Part*> split(ItemsetReceiver::Part& at, std::size_t n) override;
  void close(ItemsetReceiver::Part& part) override;

  // The part that is streamed, or null when every part is recorded.
  const Part* streamed() const { return first_->streamed_ ? first_ : nullptr; }
  ItemsetReceiver::Part& streamTo() const { return *streamTo_; }

  // Once every part is closed: the bytes of the recorded parts (those after
  // the streamed one), and the recorded parts cut into ranges of at least `rangeBytes` bytes where
  // their checkpoints allow, in the output's order.
  std::uint64_t bytes() const;
  std::vector<Range> ranges(std::uint64_t rangeBytes) const;
  // Ranges for `threads` threads writing `bytes`: some 16 a thread, so
  // that they end together, of 256 KB to 4 MB each.
  static std::uint64_t rangeBytesFor(std::uint64_t bytes, std::size_t threads);
  // Memory the records and checkpoints hold, and the bytes of records
  // that went to the temporary file.
  std::size_t memory() const;
  std::uint64_t spilled() const { return file_.bytes(); }

  // Delivers the itemsets of `range` into `out`, in the order the walk that
  // recorded them delivered them. Stops early when `control` asks to.
  static void replay(const Range& range, std::span<const int> itemOfRank, SizeRange sizes,
                     Target target, const ItemsetReceiver& control, ItemsetReceiver::Part& out);

 private:
  const Part* firstRecorded() const { return first_->streamed_ ? first_->next_ : first_; }
  // Takes `bytes` of the budget for a piece kept in memory; false when
  // they do not fit.
  bool keep(std::size_t bytes);

  ItemsetReceiver* receiver_ = nullptr;
  ItemsetReceiver::Part* streamTo_ = nullptr;
  Storage storage_;
  std::atomic<std::size_t> kept_{0};  // bytes of the pieces kept in memory
  RecordFile file_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Part>> parts_;
  Part* first_ = nullptr;
};

}  // namespace apriori::mining
