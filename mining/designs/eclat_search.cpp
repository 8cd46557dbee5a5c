#include "mining/designs/eclat_search.h"

#include <limits>

#include "mining/designs/eclat_tasks.h"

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

void Walker::root(const EclatClass& root, std::uint32_t transactions) {
  deliver(root, transactions);
  if (root.count > 0 && shared_.sizes.max > 0) expand(root);
}

void Walker::children(const EclatClass& c, int begin, int end) {
  for (int i = begin; i < end && !shared_.stopped(); ++i) child(c, i);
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
    if (!buildChild(shared_.space, request, ws_, sub, perfect_)) return;
    if (sub.count > 0) ws_.built.add(sub.form);
  }
  deliver(sub, x.support);
  if (sub.count > sub.firstExtension && depth < shared_.sizes.max) expand(sub);
}

void Walker::expand(const EclatClass& c) {
  if (shared_.parallel && itemset_.size() < static_cast<std::size_t>(shared_.tasks.depth) &&
      expandInTasks(*this, c))
    return;
  children(c, c.firstExtension, c.count);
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
      if (c.count == 0) output_.whole(itemset_, perfect_, support, *tail_);
      return;
  }
}
