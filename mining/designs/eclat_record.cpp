/*
 * Logs visited search nodes compactly with the byte count of their output, so that the itemsets
 * can be produced later, in pieces at known offsets. A checkpoint stores the walk's whole state,
 * and the node records after it hold only what changed. Parts are linked in output order, and
 * splitting inserts new ones under a lock. Once the parts are filled, they are cut into ranges at
 * checkpoints, and each range can be replayed without reading the ones before it.
 */
#include "mining/designs/eclat_record.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Records are unsigned numbers, 7 bits to a byte, low bits first; a byte
// with its high bit set has more after it.
class Reader {
 public:
  Reader(const unsigned char* at, const unsigned char* end) : at_(at), end_(end) {}
  bool done() const { return at_ >= end_; }
  // Only a byte with its high bit clear ends the loop, so done() is to be asked between whole
  // records, and a log has to end on one. The bytes 0xAC 0x02 give 44 + (2 << 7) = 300.
  std::uint64_t next() {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      const unsigned char byte = *at_++;
      value |= std::uint64_t{byte & 0x7fu} << shift;
      if ((byte & 0x80) == 0) return value;
    }
  }

 private:
  const unsigned char* at_;
  const unsigned char* end_;
};

}  // namespace

void Recording::Part::add(std::span<const int> items, std::int64_t support) {
  if (!streamed_) throw std::logic_error("an itemset was added to a recorded part");
  owner_->streamTo_->add(items, support);
}

void Recording::Part::put(std::uint64_t value) {
  while (value >= 0x80) {
    log_.push_back(static_cast<unsigned char>(value | 0x80));
    value >>= 7;
  }
  log_.push_back(static_cast<unsigned char>(value));
}

// The positions are taken before the state is appended, so they point at its start and at the next
// record. Items {4, 9}, marks {1, 1, 2} and perfect {0, 3} are stored as 2 4 9 1 1 2 2 0 3. The
// marks carry no length: replay() reads one more than there are items.
void Recording::Part::checkpoint(std::span<const int> items, std::span<const int> perfect,
                                 std::span<const std::size_t> marks) {
  checkpoints_.push_back({log_.size(), bytes_, records_, states_.size()});
  states_.push_back(static_cast<int>(items.size()));
  states_.insert(states_.end(), items.begin(), items.end());
  for (std::size_t mark : marks) states_.push_back(static_cast<int>(mark));
  states_.push_back(static_cast<int>(perfect.size()));
  states_.insert(states_.end(), perfect.begin(), perfect.end());
}

void Recording::Part::node(std::size_t depth, int rank, std::uint32_t support,
                           std::span<const int> perfect, bool delivers, std::uint64_t bytes) {
  put(depth);
  put(static_cast<std::uint64_t>(rank));
  put(support);
  // The count and the flag share one number: three perfect extensions on a delivering node give 7.
  put(std::uint64_t{perfect.size()} << 1 | (delivers ? 1u : 0u));
  for (int r : perfect) put(static_cast<std::uint64_t>(r));
  ++records_;
  bytes_ += bytes;
}

Recording::Recording(ItemsetReceiver& receiver, Spacing spacing) : Recording(spacing) {
  receiver_ = &receiver;
  streamTo_ = &receiver.first();
  first_->streamed_ = true;
}

Recording::Recording(Spacing spacing) : spacing_(spacing) {
  parts_.push_back(std::make_unique<Part>());
  first_ = parts_.back().get();
  first_->owner_ = this;
}

Recording::~Recording() = default;

std::vector<ItemsetReceiver::Part*> Recording::split(ItemsetReceiver::Part& at, std::size_t n) {
  auto& previous = static_cast<Part&>(at);
  std::vector<std::unique_ptr<Part>> made(n);
  std::vector<ItemsetReceiver::Part*> parts(n);
  for (std::size_t i = 0; i < n; ++i) {
    made[i] = std::make_unique<Part>();
    made[i]->owner_ = this;
    parts[i] = made[i].get();
  }
  const std::lock_guard lock(mutex_);
  if (previous.closed_) throw std::logic_error("a closed part was split");
  // Room first, growing geometrically: nothing below may throw.
  if (parts_.capacity() < parts_.size() + n)
    parts_.reserve(std::max(parts_.size() + n, 2 * parts_.capacity()));
  // The new parts go directly after the split one: splitting A in A, B by two gives A, N1, N2, B.
  // parts_ only owns them, in order of creation, so output order has to be read from next_.
  Part* const after = previous.next_;
  Part* last = &previous;
  for (auto& part : made) {
    last->next_ = part.get();
    last = part.get();
    parts_.push_back(std::move(part));
  }
  last->next_ = after;
  return parts;
}

void Recording::close(ItemsetReceiver::Part& part) {
  auto& closing = static_cast<Part&>(part);
  {
    const std::lock_guard lock(mutex_);
    closing.closed_ = true;
  }
  if (closing.streamed_) receiver_->close(*streamTo_);
}

std::uint64_t Recording::bytes() const {
  std::uint64_t total = 0;
  for (const Part* part = firstRecorded(); part != nullptr; part = part->next_) {
    // Sums beyond 2^64 bytes cannot be written anyway: kept at the largest.
    total = part->bytes_ > UINT64_MAX - total ? UINT64_MAX : total + part->bytes_;
  }
  return total;
}

// Each range takes at least one checkpoint and ends at the first one rangeBytes or more past its
// start. With checkpoints at bytes 0, 40, 90 and 130 in a part of 150, a rangeBytes of 100 gives
// lengths 130 and 20, at offsets 0 and 130 within the part.
std::vector<Recording::Range> Recording::ranges(std::uint64_t rangeBytes) const {
  std::vector<Range> ranges;
  std::uint64_t offset = 0;
  for (const Part* part = firstRecorded(); part != nullptr; part = part->next_) {
    const std::size_t count = part->checkpoints_.size();
    std::size_t from = 0;
    while (from < count) {
      const std::uint64_t start = part->checkpoints_[from].bytes;
      std::size_t to = from + 1;
      while (to < count && part->checkpoints_[to].bytes - start < rangeBytes) ++to;
      const std::uint64_t end = to < count ? part->checkpoints_[to].bytes : part->bytes_;
      ranges.push_back({part, from, to, offset + start, end - start});
      from = to;
    }
    offset += part->bytes_;
  }
  return ranges;
}

std::size_t Recording::memory() const {
  std::size_t total = 0;
  for (const auto& part : parts_) total += part->memory();
  return total;
}

void Recording::replay(const Range& range, std::span<const int> itemOfRank, SizeRange sizes,
                       Target target, const ItemsetReceiver& control, ItemsetReceiver::Part& out) {
  const Part& part = *range.part;
  const auto& checkpoint = part.checkpoints_[range.from];
  // The walk's state at the checkpoint.
  const int* state = part.states_.data() + checkpoint.state;
  std::vector<int> itemset(state + 1, state + 1 + *state);
  state += 1 + *state;
  std::vector<std::size_t> marks(state, state + itemset.size() + 1);
  state += itemset.size() + 1;
  std::vector<int> perfect(state + 1, state + 1 + *state);
  itemset.reserve(itemset.size() + 64);
  perfect.reserve(perfect.size() + 64);
  marks.reserve(marks.size() + 64);

  // Stops where the next range's checkpoint begins, which is a record boundary, or at the end of
  // the log.
  const std::size_t end =
      range.to < part.checkpoints_.size() ? part.checkpoints_[range.to].log : part.log_.size();
  Reader records(part.log_.data() + checkpoint.log, part.log_.data() + end);
  CombinationOutput output(itemOfRank, sizes, control);
  while (!records.done() && !control.stopRequested()) {
    const auto depth = static_cast<std::size_t>(records.next());
    const auto rank = static_cast<std::size_t>(records.next());
    const auto support = static_cast<std::int64_t>(records.next());
    const std::uint64_t added = records.next();
    if (depth == 0) {
      // The root: the empty prefix with the items in every transaction.
      itemset.clear();
      perfect.resize(marks[0]);
      marks.resize(1);
    } else {
      // Back to the parent, then this node.
      itemset.resize(depth - 1);
      // The parent's mark tells how many perfect extensions survive the step back. With marks {1,
      // 1, 3}, a record of depth 2 keeps one item and one perfect extension; if it adds two, the
      // marks are {1, 1, 3} again. A record may be at most one level deeper than the node before
      // it.
      perfect.resize(marks[depth - 1]);
      marks.resize(depth);
      itemset.push_back(itemOfRank[rank]);
    }
    for (std::uint64_t k = 0; k < added >> 1; ++k)
      perfect.push_back(static_cast<int>(records.next()));
    if (depth > 0) marks.push_back(perfect.size());
    switch (target) {
      case Target::all:
        output.all(itemset, perfect, support, out);
        break;
      case Target::closed:
        output.whole(itemset, perfect, support, out);
        break;
      case Target::maximal:
        // Nodes that do not deliver are still logged and applied above, since deeper records build
        // on their state.
        if ((added & 1) != 0) output.whole(itemset, perfect, support, out);
        break;
    }
  }
}
