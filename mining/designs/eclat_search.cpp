/*
 * Walks the prefix tree depth first: each child adds its item to the path, builds its class from
 * the parent's, delivers its itemsets, then loops over its own children. Path, perfect extensions
 * and arena grow on the way down and are cut back by destructors, so exceptions unwind them too.
 * Open loops stay listed in frames_, so that children not yet begun can be handed to other
 * threads.
 */
#include "mining/designs/eclat_search.h"

#include <utility>

Walker::Walker(SearchShared& shared, Workspace& ws, ItemsetReceiver::Part*& tail,
               const Prefix& from)
    : shared_(shared),
      ws_(ws),
      tail_(tail),
      output_(shared.itemOfRank, shared.sizes, *shared.out),
      itemset_(from.items),
      perfect_(from.perfect) {
  itemset_.reserve(64);
  perfect_.reserve(64);
}

void Walker::root(const EclatClass& root, std::shared_ptr<const void> owner,
                  std::uint32_t transactions) {
  deliver(root, transactions);
  if (root.count > root.firstExtension && shared_.sizes.max > 0)
    children(root, root.firstExtension, root.count, std::move(owner));
}

void Walker::children(const EclatClass& c, int begin, int end, std::shared_ptr<const void> owner) {
  Frame frame{&c, std::move(owner), begin, end, itemset_.size(), perfect_.size(), nullptr};
  frames_.push_back(&frame);
  // Once the loop ends (or something below throws), what follows it goes
  // after the children handed out.
  struct Close {
    Walker& w;
    Frame& frame;
    ~Close() {
      w.frames_.pop_back();
      if (frame.after == nullptr) return;
      w.shared_.errors->run([&] { w.shared_.out->close(*w.tail_); });
      w.tail_ = frame.after;
    }
  } close{*this, frame};
  while (frame.next < frame.end && !shared_.stopped()) {
    if (shared_.alone && timeToHandOver()) break;
    // The index advances before the call, so work offered from inside child() starts after this
    // child and no branch is walked twice.
    child(c, frame.next++);
  }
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
      w.ws_.arena.release(mark);
    }
  };
  // Must come before the push: the path still matches the innermost open frame.
  if (shared_.parallel) offerWork();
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
    // False means a checked item is perfect, so nothing below is closed or maximal; Restore still
    // undoes the push.
    if (!buildChild(request, ws_, sub, perfect_)) return;
    if (sub.count > 0) ws_.built.add(sub.form);
  }
  deliver(sub, x.support);
  if (sub.count > sub.firstExtension && depth < shared_.sizes.max)
    children(sub, sub.firstExtension, sub.count, nullptr);
}

void Walker::deliver(const EclatClass& c, std::uint32_t support) {
  switch (shared_.target) {
    case Target::all:
      output_.all(itemset_, perfect_, support, *tail_);
      return;
    case Target::closed:
      output_.whole(itemset_, perfect_, support, *tail_);
      return;
    case Target::maximal:
      // The count includes checked entries before firstExtension, so a frequent lower-ranked item
      // also rules out maximality.
      if (c.count == 0) output_.whole(itemset_, perfect_, support, *tail_);
      return;
  }
}
