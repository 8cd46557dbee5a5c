/*
 * Records a walk as compact byte logs and later turns any stretch between checkpoints back into
 * itemsets. Each part is written by checkpoint() and node(), and its log is cut into pieces that
 * stay in memory while the shared budget lasts and go to the file after that. split() links new
 * parts into a list whose order is the order of the output, and close() seals a part's last piece.
 * Once the walk is over, ranges() cuts the list into stretches with known output offsets, and
 * replay() rebuilds each one independently from its first checkpoint.
 */
#include "mining/designs/eclat/records.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace apriori::mining {

namespace {

// Records are unsigned numbers, 7 bits to a byte, low bits first; a byte
// with its high bit set has more after it. A record starts with a number
// whose low bit says what it is: 0 a node (the rest its depth), 1 a
// checkpoint's state (the rest its count of items).
class Reader {
 public:
  Reader(const unsigned char* at, const unsigned char* end) : at_(at), end_(end) {}
  // The end is tested between records, not inside next(), so a stretch must hold whole records.
  // seal() keeps this true, as it runs only before a record begins or when the part closes.
  bool done() const { return at_ >= end_; }
  // The inverse of Part::put(): the bytes 0xAC 0x02 give 44 + (2 << 7) = 300.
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

// A piece kept in memory may carry room it will never use: given back when
// it is more than a quarter.
void fit(std::vector<unsigned char>& bytes) {
  // keep() counts sizes, not capacities, so slack left here comes on top of the budget.
  if (bytes.capacity() - bytes.size() > bytes.size() / 4) bytes.shrink_to_fit();
}

}  // namespace

// How many bytes of records may stay in memory: 64 MiB, or a sixteenth of the address space limit
// or of physical memory when that is less. A limit of 512 MiB, for example, gives 32 MiB.
std::size_t recordBudget() {
  std::uint64_t budget = std::uint64_t{64} << 20;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    budget = std::min<std::uint64_t>(budget, limit.rlim_cur / 16);
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageBytes = sysconf(_SC_PAGESIZE);
  // sysconf() returns -1 for a value it cannot tell; tested before the casts, which would make it
  // a huge number.
  if (pages > 0 && pageBytes > 0)
    budget = std::min(
        budget, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageBytes) / 16);
  return static_cast<std::size_t>(budget);
}

// Only the streamed part takes finished itemsets, and it passes them straight on to the receiver.
// A recorded part holds nodes, from which replay() makes the itemsets.
void Recording::Part::add(std::span<const int> items, std::int64_t support) {
  if (!streamed_) throw std::logic_error("an itemset was added to a recorded part");
  owner_->streamTo_->add(items, support);
}

void Recording::Part::put(std::uint64_t value) {
  while (value >= 0x80) {
    // The cast drops all but the low 8 bits: 300 writes 0xAC, leaves 2, and ends with 0x02.
    log_.push_back(static_cast<unsigned char>(value | 0x80));
    value >>= 7;
  }
  log_.push_back(static_cast<unsigned char>(value));
}

// Turns the open log into a piece. An empty log adds none, so every piece has a length above zero
// and the search in read() can rely on their ends ascending.
void Recording::Part::seal(bool more) {
  if (log_.empty()) return;
  const std::size_t chunk = owner_->storage_.chunk;
  // The piece is entered before the bytes move. If storing them fails it is taken out again, with
  // log_ and logStart_ unchanged, so the records are still readable as the open log.
  pieces_.emplace_back();
  Piece& piece = pieces_.back();
  piece.start = logStart_;
  piece.length = log_.size();
  try {
    if (owner_->keep(log_.size())) {
      fit(log_);
      piece.bytes = std::move(log_);
    } else {
      // piece.bytes stays empty here, which is how read() knows to fetch the piece from the file.
      piece.file = owner_->file_.store(log_);
    }
  } catch (...) {
    pieces_.pop_back();
    throw;
  }
  // (Not `log_ = {}`: that assigns an empty list and keeps the memory.)
  std::vector<unsigned char>().swap(log_);
  // Positions count the part's log bytes from its beginning, wherever the pieces lie, so a
  // checkpoint's position stays valid after its piece moves to the file.
  logStart_ += piece.length;
  // A part that filled a piece will likely fill more: room for one at once.
  if (more && piece.length >= chunk) log_.reserve(chunk + 256);
}

// Writes the whole state of the walk, so that replay() can start here knowing nothing of earlier
// records. The number of marks is not written: replay() expects one more than there are items.
void Recording::Part::checkpoint(std::span<const int> items, std::span<const int> perfect,
                                 std::span<const std::size_t> marks) {
  if (log_.size() >= owner_->storage_.chunk) seal(true);
  // Taken before the state is written, so a range that starts here reads the state first.
  checkpoints_.push_back({position(), bytes_, records_});
  put(std::uint64_t{items.size()} << 1 | 1);
  for (int item : items) put(static_cast<std::uint64_t>(item));
  for (std::size_t mark : marks) put(mark);
  put(perfect.size());
  for (int rank : perfect) put(static_cast<std::uint64_t>(rank));
}

// Writes only what changes from the parent: the node's own rank and the perfect ranks it adds.
// `bytes` is the size of the output the node stands for, not of its record; ranges() cuts by it.
void Recording::Part::node(std::size_t depth, int rank, std::uint32_t support,
                           std::span<const int> perfect, bool delivers, std::uint64_t bytes) {
  if (log_.size() >= owner_->storage_.chunk) seal(true);
  put(std::uint64_t{depth} << 1);
  put(static_cast<std::uint64_t>(rank));
  put(support);
  // The count and the flag share a number: 3 ranks on a node that delivers give 3 << 1 | 1 = 7.
  put(std::uint64_t{perfect.size()} << 1 | (delivers ? 1u : 0u));
  for (int r : perfect) put(static_cast<std::uint64_t>(r));
  ++records_;
  bytes_ += bytes;
}

// Passes the log bytes [from, to) to `records`, one unbroken stretch per piece, until it returns
// false. Both ends must be starts of records or the end of the log.
template <class Records>
void Recording::Part::read(std::uint64_t from, std::uint64_t to, std::vector<unsigned char>& buffer,
                           Records&& records) const {
  // The first piece that ends after `from`.
  auto piece =
      std::upper_bound(pieces_.begin(), pieces_.end(), from,
                       [](std::uint64_t at, const Piece& p) { return at < p.start + p.length; });
  for (; piece != pieces_.end() && piece->start < to; ++piece) {
    // Both ends are cut to the piece: for one at 1000 of length 500, reading [1200, 2000) gives a
    // = 200 and b = 500.
    const std::uint64_t a = std::max(from, piece->start) - piece->start;
    const std::uint64_t b = std::min(to, piece->start + piece->length) - piece->start;
    const unsigned char* at = nullptr;
    if (!piece->bytes.empty()) {
      at = piece->bytes.data() + a;
    } else {
      // The buffer is used again for the next piece, so `records` may not keep pointers into it.
      buffer.resize(b - a);
      owner_->file_.read(piece->file + a, buffer);
      at = buffer.data();
    }
    if (!records(at, at + (b - a))) return;
  }
  // What is still open: a part whose last piece could not be stored.
  if (to > logStart_ && !log_.empty()) {
    const std::uint64_t a = std::max(from, logStart_) - logStart_;
    records(log_.data() + a, log_.data() + (to - logStart_));
  }
}

// The delegated constructor has already made the first part, which is then marked as streamed:
// what is added to it goes directly to the receiver's first part.
Recording::Recording(ItemsetReceiver& receiver, Storage storage) : Recording(std::move(storage)) {
  receiver_ = &receiver;
  streamTo_ = &receiver.first();
  first_->streamed_ = true;
}

Recording::Recording(Storage storage) : storage_(std::move(storage)), file_(storage_.directory) {
  // parts_ owns the parts in the order they were made; the order of the output is in the next_
  // links alone.
  parts_.push_back(std::make_unique<Part>());
  first_ = parts_.back().get();
  first_->owner_ = this;
}

Recording::~Recording() = default;

// Adds first and takes back on refusal, so two threads cannot both claim the last of the budget.
// With 90 of 100 bytes kept, a request for 20 reaches 110, is refused, and returns the count to
// 90. A request that meets such a passing excess may be refused too, which merely sends its piece
// to the file.
bool Recording::keep(std::size_t bytes) {
  if (kept_.fetch_add(bytes, std::memory_order_relaxed) + bytes <= storage_.budget) return true;
  kept_.fetch_sub(bytes, std::memory_order_relaxed);
  return false;
}
// Puts n new parts directly after `at` and before whatever followed it: splitting A in A, D into
// two gives A, B, C, D. The parts are made before the lock is taken, which then covers only the
// check and the linking.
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
    // The lock makes the mark visible to a split() on another thread. It is released before
    // sealing, which may write to the file.
    const std::lock_guard lock(mutex_);
    closing.closed_ = true;
  }
  if (closing.streamed_) {
    receiver_->close(*streamTo_);
  } else {
    closing.seal(false);
  }
}

// Takes no lock, so the parts must be finished before it is called; the same holds for ranges().
std::uint64_t Recording::bytes() const {
  std::uint64_t total = 0;
  for (const Part* part = firstRecorded(); part != nullptr; part = part->next_) {
    // Sums beyond 2^64 bytes cannot be written anyway: kept at the largest.
    total = part->bytes_ > UINT64_MAX - total ? UINT64_MAX : total + part->bytes_;
  }
  return total;
}

// Cuts only at checkpoints, the places where replay() can start. With checkpoints at 0, 40, 90 and
// 130 of a part of 150 bytes and rangeBytes 100, the first range takes three checkpoints and 130
// bytes, the second the last one and 20 bytes.
std::vector<Recording::Range> Recording::ranges(std::uint64_t rangeBytes) const {
  std::vector<Range> ranges;
  std::uint64_t offset = 0;
  for (const Part* part = firstRecorded(); part != nullptr; part = part->next_) {
    const std::size_t count = part->checkpoints_.size();
    std::size_t from = 0;
    while (from < count) {
      const std::uint64_t start = part->checkpoints_[from].bytes;
      // A range takes at least one checkpoint, however large its output, so the loop moves
      // forward.
      std::size_t to = from + 1;
      while (to < count && part->checkpoints_[to].bytes - start < rangeBytes) ++to;
      const std::uint64_t end = to < count ? part->checkpoints_[to].bytes : part->bytes_;
      ranges.push_back({part, from, to, offset + start, end - start});
      from = to;
    }
    // The whole part counts, so the next part's ranges start where this one's output ends.
    offset += part->bytes_;
  }
  return ranges;
}

// Aims at 16 ranges per thread, within 256 KiB and 4 MiB: 64 MiB on 8 threads gives 512 KiB, while
// 512 MiB on 4 threads would give 8 MiB and is held to 4. Zero threads count as one.
std::uint64_t Recording::rangeBytesFor(std::uint64_t bytes, std::size_t threads) {
  return std::clamp<std::uint64_t>(bytes / (16 * std::max<std::size_t>(threads, 1)),
                                   std::uint64_t{256} << 10, std::uint64_t{4} << 20);
}

std::size_t Recording::memory() const {
  // kept_ covers the sealed bytes held in memory; a piece in the file costs only its entry in
  // pieces_.
  std::size_t total = kept_.load() + parts_.capacity() * sizeof(parts_[0]);
  for (const auto& part : parts_) {
    total += sizeof(Part) + part->memory() + part->pieces_.capacity() * sizeof(Part::Piece);
  }
  return total;
}

// Walks the range's records while keeping three stacks: the prefix's items, the perfect ranks
// gathered along it, and marks, where marks[d] is the length of `perfect` once the node at depth d
// has added its own.
void Recording::replay(const Range& range, std::span<const int> itemOfRank, SizeRange sizes,
                       Target target, const ItemsetReceiver& control, ItemsetReceiver::Part& out) {
  const Part& part = *range.part;
  const std::uint64_t from = part.checkpoints_[range.from].log;
  const std::uint64_t to =
      range.to < part.checkpoints_.size() ? part.checkpoints_[range.to].log : part.position();
  std::vector<int> itemset, perfect;
  std::vector<std::size_t> marks;
  itemset.reserve(64);
  perfect.reserve(64);
  marks.reserve(64);
  bool started = false;
  CombinationOutput output(itemOfRank, sizes, control);
  std::vector<unsigned char> buffer;
  part.read(from, to, buffer, [&](const unsigned char* at, const unsigned char* end) {
    Reader records(at, end);
    while (!records.done()) {
      // Returning false also ends read(), so no further piece is fetched after a stop.
      if (control.stopRequested()) return false;
      const std::uint64_t head = records.next();
      if ((head & 1) != 0) {
        // A checkpoint's state: the range starts at the first; the others
        // say what the walk knows already.
        const auto items = static_cast<std::size_t>(head >> 1);
        if (!started) {
          started = true;
          itemset.resize(items);
          // The prefix is stored as item numbers, whereas nodes and `perfect` hold ranks.
          for (int& item : itemset) item = static_cast<int>(records.next());
          marks.resize(items + 1);
          for (std::size_t& mark : marks) mark = static_cast<std::size_t>(records.next());
          perfect.resize(static_cast<std::size_t>(records.next()));
          for (int& rank : perfect) rank = static_cast<int>(records.next());
        } else {
          // Skips the items and their marks, one more than the items: 7 numbers for 3 items. The
          // perfect ranks follow behind their own count.
          for (std::size_t k = 0; k < 2 * items + 1; ++k) records.next();
          for (std::uint64_t k = records.next(); k > 0; --k) records.next();
        }
        continue;
      }
      const auto depth = static_cast<std::size_t>(head >> 1);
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
        // With marks {1, 1, 3}, a new node at depth 2 cuts `perfect` to marks[1] = 1, dropping the
        // two ranks its sibling added, and keeps the marks of depths 0 and 1.
        perfect.resize(marks[depth - 1]);
        marks.resize(depth);
        itemset.push_back(itemOfRank[rank]);
      }
      for (std::uint64_t k = 0; k < added >> 1; ++k)
        perfect.push_back(static_cast<int>(records.next()));
      // The root pushes none, since marks[0] came with the checkpoint.
      if (depth > 0) marks.push_back(perfect.size());
      // Nodes that deliver nothing are replayed too, because their descendants build on the state
      // they leave.
      output.node(target, (added & 1) != 0, itemset, perfect, support, out);
    }
    return true;
  });
}

}  // namespace apriori::mining
