/*
 * Keeps slots as a linked chain and moves each slot's bytes along one of three paths: straight out
 * for the head, held in memory, or spilled. handOn picks the path while a slot is filling, and
 * close picks it for the last bytes, then walks the chain and writes whatever is ready.
 * orderMutex_ guards the chain and is not held during a write; destinationMutex_ covers the writes
 * themselves. The first failure sets failed_, after which slots drop their bytes but must still be
 * closed, since finish takes an unclosed slot as an incomplete output.
 */
#include "results/ordered_output.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "data/output_file.h"

namespace apriori::results {

// The empty sink is never called: toDestination looks at file_ first.
OrderedOutput::OrderedOutput(data::OutputFile& file, OrderedOutputOptions options,
                             std::function<void()> onFailure)
    : OrderedOutput(ByteSink{}, std::string(), std::move(options), std::move(onFailure)) {
  file_ = &file;
}

OrderedOutput::OrderedOutput(ByteSink sink, std::string name, OrderedOutputOptions options,
                             std::function<void()> onFailure)
    : sink_(std::move(sink)),
      name_(std::move(name)),
      options_(std::move(options)),
      onFailure_(std::move(onFailure)),
      spill_(options_.spillDirectory) {
  // With 0, appended() would hand on the slot at every call, even with no bytes in it.
  if (options_.chunk < 1) options_.chunk = 1;
  slots_.push_back(std::make_unique<Slot>());
  first_ = head_ = slots_.front().get();
  first_->owner_ = this;
  first_->flushAt_ = options_.chunk;
  first_->head_.store(true);
}

OrderedOutput::~OrderedOutput() = default;

// The parts go between `at` and its successor, so a second split of the same slot puts its parts
// before the earlier ones: A B becomes A p0 p1 B, then A q0 p0 p1 B.
std::vector<OrderedOutput::Slot*> OrderedOutput::split(Slot& at, std::size_t n) {
  // Everything that may throw comes before the chain is touched: a chain
  // cut short would lose the parts after the cut and still look complete.
  std::vector<std::unique_ptr<Slot>> made(n);
  for (auto& slot : made) {
    slot = std::make_unique<Slot>();
    slot->owner_ = this;
    slot->flushAt_ = options_.chunk;
  }
  std::vector<Slot*> parts(n);
  const std::lock_guard lock(orderMutex_);
  // The walk in close() has passed a written slot, so parts linked behind it would never be
  // reached.
  if (at.written_) throw std::logic_error("the output was split after a part already written");
  // Room first, growing geometrically (a reserve() of the exact size would
  // copy every slot at every split).
  if (slots_.capacity() < slots_.size() + n)
    slots_.reserve(std::max(slots_.size() + n, 2 * slots_.capacity()));
  Slot* previous = &at;
  Slot* const after = at.next_;
  for (std::size_t i = 0; i < n; ++i) {
    parts[i] = made[i].get();
    previous->next_ = parts[i];
    previous = parts[i];
    slots_.push_back(std::move(made[i]));
  }
  previous->next_ = after;
  return parts;
}

// Adds only the growth since the last call: with 100 bytes accounted and 250 now held, waiting_
// rises by 150. drop() takes back exactly what was accounted.
void OrderedOutput::account(Slot& slot) {
  waiting_ += slot.bytes.size() - slot.accounted_;
  slot.accounted_ = slot.bytes.size();
}

void OrderedOutput::drop(Slot& slot) {
  waiting_ -= slot.accounted_;
  slot.accounted_ = 0;
  slot.bytes.clear();
  slot.flushAt_ = options_.chunk;
}

void OrderedOutput::handOn(Slot& slot) {
  if (failed()) {
    drop(slot);
  } else if (slot.head_.load(std::memory_order_acquire)) {
    writeOut(slot);
  } else {
    account(slot);
    if (waiting_.load() > options_.memoryBudget) {
      spill(slot);
    } else {
      // Kept bytes stay in the buffer, so the next call is due one chunk further on; an unmoved
      // threshold would bring every append back here.
      slot.flushAt_ = slot.bytes.size() + options_.chunk;
    }
  }
}

void OrderedOutput::spill(Slot& slot) {
  if (slot.bytes.empty()) return;
  std::uint64_t offset = 0;
  std::string error;
  if (spill_.store(slot.bytes.view(), offset, error)) {
    slot.spilled_.emplace_back(offset, slot.bytes.size());
    spilledBytes_ += slot.bytes.size();
  } else {
    fail(std::move(error));
  }
  drop(slot);
  // A buffer that grew large while waiting would keep its memory: with
  // several such parts the budget would hold several times over.
  if (slot.bytes.capacity() > 4 * options_.chunk) slot.bytes.release();
}

bool OrderedOutput::toDestination(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (file_ != nullptr) {
    if (!file_->write(bytes)) {
      fail(std::string());  // the file says why when it is committed
      return false;
    }
  } else if (const int code = sink_(bytes); code != 0) {
    fail("cannot write " + name_ + ": " + std::strerror(code));
    return false;
  }
  written_ += bytes.size();
  return true;
}

void OrderedOutput::writeOut(Slot& slot) {
  const std::lock_guard lock(destinationMutex_);
  try {
    // Spilled pieces are older than the bytes still in memory, so they go first, in the order they
    // were spilled.
    for (const auto& [offset, length] : slot.spilled_) {
      if (failed()) break;
      std::string error;
      const auto piece = [this](std::string_view bytes) { return toDestination(bytes); };
      // An empty error here means that `piece` refused the bytes, and toDestination has already
      // called fail().
      if (!spill_.copyOut(offset, length, piece, error) && !error.empty()) fail(std::move(error));
    }
    slot.spilled_.clear();
    if (!failed()) toDestination(slot.bytes.view());
  } catch (const std::bad_alloc&) {
    fail("cannot write " + (file_ != nullptr ? std::string("the output") : name_) +
         ": not enough memory");
  }
  drop(slot);
}

void OrderedOutput::close(Slot& slot) {
  if (failed()) {
    drop(slot);
  } else {
    account(slot);
    if (!slot.head_.load(std::memory_order_acquire) && waiting_.load() > options_.memoryBudget) {
      spill(slot);
    }
  }
  std::unique_lock lock(orderMutex_);
  slot.closed_ = true;
  // Another thread is writing and will come to this slot, or it waits for
  // the slots before it.
  if (draining_ || &slot != head_) return;
  draining_ = true;
  while (head_ != nullptr && head_->closed_) {
    Slot* done = head_;
    // Unlocked while writing, so other threads can split and close slots meanwhile; draining_
    // keeps them from starting a second walk.
    lock.unlock();
    writeOut(*done);
    done->bytes.release();
    done->spilled_.shrink_to_fit();
    lock.lock();
    done->written_ = true;
    // Read only after relocking, so parts split off while `done` was being written are still
    // followed.
    head_ = done->next_;
  }
  // What this slot kept or spilled while waiting goes out at its next handOn() or when it is
  // closed.
  if (head_ != nullptr) head_->head_.store(true, std::memory_order_release);
  draining_ = false;
}

void OrderedOutput::fail(std::string message) {
  bool expected = false;
  if (!failed_.compare_exchange_strong(expected, true)) return;
  {
    const std::lock_guard lock(failureMutex_);
    failure_ = std::move(message);
  }
  // May run with destinationMutex_ held, when the failure came from writeOut(), so the callback
  // must not close a slot on this thread.
  if (onFailure_) onFailure_();
}

bool OrderedOutput::drained() {
  const std::lock_guard lock(orderMutex_);
  return head_ == nullptr && !draining_;
}

bool OrderedOutput::finish(std::string& error) {
  // Has no effect after an earlier failure, whose message is kept.
  if (!drained()) fail("the output is incomplete: a part of it was never closed");
  if (!failed()) return file_ == nullptr || file_->commit(error);
  {
    const std::lock_guard lock(failureMutex_);
    error = failure_;
  }
  if (file_ != nullptr) {
    // The file's own write error carries the reason; commit reports it and
    // removes a temporary file.
    std::string fileError;
    if (error.empty()) {
      if (!file_->commit(fileError)) {
        error = fileError;
        return false;
      }
      error = "cannot write the output: a write failed";
    }
    file_->discard();
  }
  return false;
}

}  // namespace apriori::results
