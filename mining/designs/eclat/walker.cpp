#include "mining/designs/eclat/walker.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace apriori::mining {

namespace {

using Part = ItemsetReceiver::Part;

}  // namespace

Walker::Walker(SearchShared& shared, Workspace& ws, ItemsetReceiver::Part*& tail,
               const Prefix& from, bool first)
    : shared_(shared),
      ws_(ws),
      tail_(tail),
      output_(shared.itemOfRank, shared.sizes, *shared.out),
      itemset_(from.items),
      perfect_(from.perfect),
      startMarks_(from.marks),
      first_(first),
      start_(std::chrono::steady_clock::now()),
      invite_(start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(shared.tasks.inviteSeconds))) {
  itemset_.reserve(64);
  perfect_.reserve(64);
  itemCounts_.reserve(64);
  perfectCounts_.reserve(64);
}

Walker::Count Walker::counted(const Count& before, int item) const {
  const auto at = static_cast<std::size_t>(item);
  return {before.bytes + shared_.itemBytes[at], before.quoted + shared_.itemQuoted[at]};
}

void Walker::countPath() {
  // Entry k counts the first k items; only the entries the path still has
  // are right, the rest is counted again.
  if (itemCounts_.empty()) itemCounts_.push_back({});
  while (itemCounts_.size() <= itemset_.size())
    itemCounts_.push_back(counted(itemCounts_.back(), itemset_[itemCounts_.size() - 1]));
  if (perfectCounts_.empty()) perfectCounts_.push_back({});
  while (perfectCounts_.size() <= perfect_.size()) {
    const auto rank = static_cast<std::size_t>(perfect_[perfectCounts_.size() - 1]);
    perfectCounts_.push_back(counted(perfectCounts_.back(), shared_.itemOfRank[rank]));
  }
}

const std::vector<std::size_t>& Walker::pathMarks() {
  // The prefix's own for the depths above this walk's start, then one loop
  // a depth: each loop's prefix had frame->perfect perfect extensions.
  marks_.assign(startMarks_.begin(), startMarks_.end());
  for (const Frame* frame : frames_) {
    if (frame->depth + 1 > marks_.size()) marks_.resize(frame->depth + 1);
    marks_[frame->depth] = frame->perfect;
  }
  marks_.resize(itemset_.size() + 1);
  marks_.back() = perfect_.size();
  return marks_;
}

Recording::Part* Walker::recordingInto() const {
  if (shared_.recording == nullptr || tail_ == shared_.recording->streamed()) return nullptr;
  return static_cast<Recording::Part*>(tail_);
}

void Walker::root(const EclatClass& root, std::shared_ptr<const void> owner,
                  std::uint32_t transactions, int begin, int end, bool withRoot) {
  if (withRoot) {
    if (Recording::Part* recording = recordingInto(); recording != nullptr) {
      // The root's record: depth 0, its perfect extensions in the state.
      recording->checkpoint(itemset_, perfect_, pathMarks());
      countPath();
      const SetEntry whole{nullptr, 0, transactions, 0};
      record(*recording, root, whole, perfect_.size());
    } else {
      deliver(root, transactions);
    }
  }
  if (begin < end && shared_.sizes.max > 0)
    children(root, root.firstExtension + begin, root.firstExtension + end, std::move(owner));
}

void Walker::below(const EclatClass& root, std::shared_ptr<const void> owner,
                   std::span<const int> path, int begin, int end, bool withNode) {
  steps_ = path;
  stepsBegin_ = begin;
  stepsEnd_ = end;
  stepsNode_ = withNode;
  const int first = root.firstExtension + path[0];
  if (path[0] >= 0 && first < root.count && shared_.sizes.max > 0)
    children(root, first, first + 1, std::move(owner));
}

void Walker::children(const EclatClass& c, int begin, int end, std::shared_ptr<const void> owner) {
  Frame frame{&c, std::move(owner), begin, end, begin, itemset_.size(), perfect_.size(), nullptr};
  frames_.push_back(&frame);
  // Once the loop ends (or something below throws), what follows it goes
  // after the children handed out.
  struct Close {
    Walker& w;
    Frame& frame;
    ~Close() {
      w.frames_.pop_back();
      if (frame.after == nullptr) return;
      w.shared_.errors->run([&] { w.shared_.parts->close(*w.tail_); });
      w.tail_ = frame.after;
    }
  } close{*this, frame};
  while (frame.next < frame.end && !shared_.stopped()) child(c, frame.next++);
}

void Walker::tick() {
  // Only this walk writes it, and only tests read it: other walkers read
  // the line it shares at every node.
  if (shared_.tasks.serialNodes > 0) {
    shared_.firstWalkNodes.store(shared_.firstWalkNodes.load(std::memory_order_relaxed) + 1,
                                 std::memory_order_relaxed);
  }
  if (!shared_.invite || (sinceClock_++ & 63) != 0) return;
  // Tests that hand out work from the start want the other threads at once.
  const bool now = shared_.tasks.eager || shared_.tasks.serialNodes > 0 || shared_.tasks.gather;
  if (!now) {
    // Woken, other threads come a millisecond later or so, and cost about
    // half a millisecond in all (made, woken, ended): worth it only when
    // the work left is well beyond that. The estimate takes the children of
    // each open loop as alike, which they are not (it is off by a factor of
    // two to thirty either way on chess.dat): past aloneSeconds the others
    // wake anyway.
    const auto clock = std::chrono::steady_clock::now();
    if (clock < invite_) return;
    const double elapsed = std::chrono::duration<double>(clock - start_).count();
    const double done = progress();
    if (elapsed < shared_.tasks.aloneSeconds && done > 0 &&
        elapsed * (1 - done) / done < shared_.tasks.shareSeconds)
      return;
  }
  shared_.invite();
  shared_.invite = nullptr;
  first_ = shared_.tasks.serialNodes > 0;
  if (shared_.tasks.gather) {
    // Not forever: the system may have refused to make some threads.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shared_.counters->idle.load() < shared_.team - 1 &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
  }
}

double Walker::progress() const {
  double done = 0, weight = 1;
  for (const Frame* frame : frames_) {
    // The child begun last is under way, below it the next frame.
    const double children = frame->end - frame->begin;
    done += weight * (frame->next - 1 - frame->begin) / children;
    weight /= children;
  }
  return done;
}

void Walker::child(const EclatClass& c, int index) {
  const SetEntry& x = c.entries[index];
  // Puts the path back as it was, also when something below throws.
  struct Restore {
    Walker& w;
    Arena::Mark mark;
    std::size_t perfect;
    ~Restore() {
      w.itemset_.pop_back();
      w.perfect_.resize(perfect);
      // Counts of the path, where a recorded node made them (countPath).
      if (w.shared_.recording != nullptr) {
        if (w.itemCounts_.size() > w.itemset_.size() + 1)
          w.itemCounts_.resize(w.itemset_.size() + 1);
        if (w.perfectCounts_.size() > perfect + 1) w.perfectCounts_.resize(perfect + 1);
      }
      w.ws_.arena.release(mark);
    }
  };
  if (first_) tick();
  if (shared_.parallel) offerWork();
  // below(): the nodes of the path are walked through; only the last one
  // may deliver, and its children are the unit's.
  const std::size_t at = itemset_.size() + 1;
  const bool onPath = at <= steps_.size();
  const bool delivers = !onPath || (at == steps_.size() && stepsNode_);
  Recording::Part* recording = recordingInto();
  if (delivers && recording != nullptr && recording->wantsCheckpoint(shared_.tasks.spacing))
    recording->checkpoint(itemset_, perfect_, pathMarks());
  itemset_.push_back(shared_.itemOfRank[static_cast<std::size_t>(x.rank)]);
  const Restore restore{*this, ws_.arena.mark(), perfect_.size()};
  ++ws_.nodes;
  const std::size_t depth = itemset_.size();
  EclatClass sub{c.form, nullptr, 0, 0};
  // Below maxSize the class gives the perfect extensions and the children;
  // the other targets need it at every node for their checks.
  if (shared_.target != Target::all || depth < shared_.sizes.max) {
    const ChildRequest request{&c, index, shared_.target != Target::all, shared_.minSupport,
                               shared_.rule};
    if (!buildChild(request, ws_, sub, perfect_)) return;
    if (sub.count > 0) ws_.built.add(sub.form);
  }
  if (delivers && recording != nullptr) {
    countPath();
    record(*recording, sub, x, restore.perfect);
  } else if (delivers) {
    deliver(sub, x.support);
  }
  int from = sub.firstExtension, to = sub.count;
  if (onPath) {
    const bool last = at == steps_.size();
    from += last ? stepsBegin_ : steps_[at];
    to = std::min(to, last ? sub.firstExtension + stepsEnd_ : from + 1);
    from = std::max(from, sub.firstExtension);
  }
  if (from < to && depth < shared_.sizes.max) children(sub, from, to, nullptr);
}

void Walker::deliver(const EclatClass& c, std::uint32_t support) {
  // The part streamed as it comes hands its itemsets straight on.
  Part& into = shared_.recording != nullptr && tail_ == shared_.recording->streamed()
                   ? shared_.recording->streamTo()
                   : *tail_;
  output_.node(shared_.target, c.count == 0, itemset_, perfect_, support, into);
}

void Walker::record(Recording::Part& part, const EclatClass& c, const SetEntry& x,
                    std::size_t perfectBefore) {
  const bool delivers = shared_.target != Target::maximal || c.count == 0;
  std::uint64_t bytes = 0;
  if (delivers) {
    ItemsetGroup group;
    group.prefixItems = itemset_.size();
    group.prefixBytes = itemCounts_.back().bytes;
    group.prefixQuoted = itemCounts_.back().quoted;
    std::vector<int> firstItems;  // the root's lines start at one of its extensions
    if (itemset_.empty()) {
      for (int rank : perfect_)
        firstItems.push_back(shared_.itemOfRank[static_cast<std::size_t>(rank)]);
      group.extensionItems = firstItems;
    } else {
      group.firstGuarded = shared_.itemGuarded[static_cast<std::size_t>(itemset_.front())] != 0;
    }
    group.extensions = perfect_.size();
    group.extensionBytes = perfectCounts_.back().bytes;
    group.extensionsQuoted = perfectCounts_.back().quoted;
    group.support = x.support;
    group.minSize = shared_.sizes.min;
    group.maxSize = shared_.sizes.max;
    if (shared_.target != Target::all) {
      // The one itemset P + S, when its size is in range.
      const std::size_t size = itemset_.size() + perfect_.size();
      if (size < group.minSize || size > group.maxSize) group.maxSize = 0;
      group.minSize = size;
    }
    bytes = group.maxSize == 0 ? 0 : shared_.sizer->groupBytes(group);
  }
  const auto added = std::span<const int>(perfect_).subspan(perfectBefore);
  part.node(itemset_.size(), x.rank, x.support, added, delivers, bytes);
}

void Walker::offerWork() {
  if (!shared_.wantsWork()) return;
  for (std::size_t f = 0; f < frames_.size(); ++f) {
    const Frame& frame = *frames_[f];
    const int left = frame.end - frame.next;
    if (left > 0) return give(f, frame.next + left / 2);
  }
}

std::unique_ptr<Handout> Walker::handout(const Frame& frame, int from) {
  auto handout = std::make_unique<Handout>();
  const auto depth = static_cast<std::ptrdiff_t>(frame.depth);
  handout->prefix.items.assign(itemset_.begin(), itemset_.begin() + depth);
  handout->prefix.perfect.assign(perfect_.begin(),
                                 perfect_.begin() + static_cast<std::ptrdiff_t>(frame.perfect));
  handout->prefix.marks = pathMarks();
  handout->prefix.marks.resize(frame.depth + 1);
  if (frame.owner) {
    handout->owner = frame.owner;
    handout->cls = *frame.c;
    handout->begin = from;
    handout->end = frame.end;
  } else {
    // Closed and maximal check the entries before the children too.
    const int copyFrom = shared_.target == Target::all ? from : 0;
    handout->owner = copyClass(*frame.c, copyFrom, handout->cls);
    handout->begin = from - copyFrom;
    handout->end = frame.end - copyFrom;
  }
  return handout;
}

void Walker::give(std::size_t f, int from) {
  Frame& frame = *frames_[f];
  std::unique_ptr<Handout> handout = this->handout(frame, from);
  if (shared_.recording != nullptr && tail_ == shared_.recording->streamed()) {
    // Once others take part, this walk records like theirs: formatting and
    // writing as it goes, it would do more than its share of the search.
    // The streamed part ends here; what this walk delivers next goes into a
    // recorded part right after it, before what is handed out.
    Part* streamed = tail_;
    tail_ = shared_.parts->split(*streamed, 1)[0];
    shared_.parts->close(*streamed);
  }
  // The new part goes right after the part delivered into now: the loop's
  // children still to come land there (or in parts split off it), since no
  // deeper loop of the path has handed anything out (see team.h).
  if (frame.after == nullptr) {
    const std::vector<Part*> parts = shared_.parts->split(*tail_, 2);
    handout->part = parts[0];
    frame.after = parts[1];
  } else {
    handout->part = shared_.parts->split(*tail_, 1)[0];
  }
  frame.end = from;
  ++ws_.tasks;
  shared_.post(std::move(handout));
}

}  // namespace apriori::mining
