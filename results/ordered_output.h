// Bytes produced by many threads at once, written to one destination in a
// fixed order of slots, whatever the timing.
//
// Each slot is filled by one thread at a time. The first slot not yet
// written is the head: its bytes go to the destination as they come, in
// pieces of about `chunk` bytes. Any other slot keeps its bytes until its
// turn; when the bytes kept by waiting slots pass `memoryBudget`, the slot
// that grows moves its bytes to an unnamed temporary file and copies them
// out when its turn comes. Whichever thread closes the head writes every
// closed slot after it, in order, up to the next open one, which becomes the
// head. Destination writes are serialised; filling slots is not.
//
// A failed write stops all writing and calls `onFailure` once (the itemset
// writer asks the design to stop); finish() then reports it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "results/byte_buffer.h"
#include "results/spill_file.h"

namespace apriori::data {
class OutputFile;
}  // namespace apriori::data

namespace apriori::results {

// A destination given as a function: returns 0 when every byte was written,
// or the errno value that says why not.
using ByteSink = std::function<int(std::string_view bytes)>;

struct OrderedOutputOptions {
  // Bytes that slots waiting for their turn may keep in memory together.
  std::size_t memoryBudget = std::size_t{4} << 20;
  // A slot hands on its bytes (writes or spills) in pieces of about this size.
  std::size_t chunk = std::size_t{128} << 10;
  // Where a temporary file goes; "" takes $TMPDIR, or /tmp.
  std::string spillDirectory;
};

class OrderedOutput {
 public:
  class Slot {
   public:
    // Append here, then call appended().
    ByteBuffer bytes;
    void appended() {
      if (bytes.size() >= flushAt_) owner_->handOn(*this);
    }

   private:
    friend class OrderedOutput;
    OrderedOutput* owner_ = nullptr;
    std::size_t flushAt_ = 0;
    std::size_t accounted_ = 0;  // of bytes, counted in the owner's waiting total
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spilled_;  // (offset, length)
    std::atomic<bool> head_{false};
    // Under the owner's order mutex:
    Slot* next_ = nullptr;
    bool closed_ = false;
    bool written_ = false;
  };

  // Writes to `file` (OutputFile::write); finish() commits it.
  OrderedOutput(data::OutputFile& file, OrderedOutputOptions options,
                std::function<void()> onFailure);
  // Writes to `sink`; `name` labels its errors ("cannot write NAME: ...").
  OrderedOutput(ByteSink sink, std::string name, OrderedOutputOptions options,
                std::function<void()> onFailure);
  ~OrderedOutput();
  OrderedOutput(const OrderedOutput&) = delete;
  OrderedOutput& operator=(const OrderedOutput&) = delete;

  Slot& first() { return *first_; }
  // `n` new slots right after `at`, which must not be closed.
  std::vector<Slot*> split(Slot& at, std::size_t n);
  // Nothing more goes into `slot`.
  void close(Slot& slot);

  // True once a write failed (or abandon() was called).
  bool failed() const { return failed_.load(std::memory_order_relaxed); }
  // Writes nothing more; finish() will report `reason` (unless a write
  // failed before) and discard the file.
  void abandon(std::string reason) { fail(std::move(reason)); }
  // A write to the file failed elsewhere (at an offset): as abandon(), the
  // file's own error saying why.
  void fileFailed() { fail(std::string()); }
  // True once every slot is closed and written.
  bool drained();
  // Call once, after the last close: true when every slot was closed and
  // every byte written (and the file committed). Otherwise false, with one
  // line in `error`, and a file is discarded.
  bool finish(std::string& error);
  // Bytes handed to the destination, and bytes that went through the
  // temporary file on the way, so far.
  std::uint64_t bytesWritten() const { return written_.load(); }
  std::uint64_t bytesSpilled() const { return spilledBytes_.load(); }

 private:
  void handOn(Slot& slot);
  void account(Slot& slot);
  void spill(Slot& slot);
  void writeOut(Slot& slot);
  bool toDestination(std::string_view bytes);
  void fail(std::string message);
  void drop(Slot& slot);

  data::OutputFile* file_ = nullptr;
  ByteSink sink_;
  std::string name_;
  OrderedOutputOptions options_;
  std::function<void()> onFailure_;
  SpillFile spill_;

  std::mutex orderMutex_;
  std::vector<std::unique_ptr<Slot>> slots_;  // every slot made, in no particular order
  Slot* first_ = nullptr;
  Slot* head_ = nullptr;
  bool draining_ = false;

  std::mutex destinationMutex_;
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> spilledBytes_{0};
  std::atomic<std::size_t> waiting_{0};  // bytes kept in memory by slots that are not the head

  std::atomic<bool> failed_{false};
  std::mutex failureMutex_;
  std::string failure_;  // "" when the file's own error (from commit) says it
};

}  // namespace apriori::results
