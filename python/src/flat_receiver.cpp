#include "flat_receiver.h"

#include <algorithm>

namespace {

// A part's arrays, offsets from its own start: empty, or a 0 and then one
// end per itemset.
struct Columns {
  explicit Columns(AnonymousMapping::Fit fit) : offsets(fit), items(fit), counts(fit) {}

  PodBuffer<std::int64_t> offsets;
  PodBuffer<std::int32_t> items;
  PodBuffer<std::int64_t> counts;

  void add(const ItemsetSorter& sorter, std::span<const int> itemset, std::int64_t support) {
    sorter.sort(itemset, items.extend(itemset.size(), ItemsetSorter::kSlack));
    if (offsets.empty()) offsets.push_back(0);
    offsets.push_back(static_cast<std::int64_t>(items.size()));
    counts.push_back(support);
  }
};

// Every part's columns one after another into `out`, each part copied by
// one of `threads` threads (the larger parts first, so that they spread).
void join(const std::vector<const Columns*>& parts, int threads, FlatReceiver::Arrays& out) {
  std::vector<std::size_t> setAt(parts.size() + 1, 0);
  std::vector<std::size_t> itemAt(parts.size() + 1, 0);
  for (std::size_t p = 0; p < parts.size(); ++p) {
    setAt[p + 1] = setAt[p] + parts[p]->counts.size();
    itemAt[p + 1] = itemAt[p] + parts[p]->items.size();
  }
  out.offsets.reserve(setAt.back() + 1);
  out.items.reserve(itemAt.back());
  out.counts.reserve(setAt.back());
  std::int64_t* offsets = out.offsets.extend(setAt.back() + 1);
  std::int32_t* items = out.items.extend(itemAt.back());
  std::int64_t* counts = out.counts.extend(setAt.back());
  offsets[setAt.back()] = static_cast<std::int64_t>(itemAt.back());
  std::vector<std::size_t> order(parts.size());
  for (std::size_t p = 0; p < order.size(); ++p) order[p] = p;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return parts[a]->items.size() > parts[b]->items.size();
  });
  const auto n = static_cast<std::int64_t>(order.size());
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1) if (threads > 1)
  for (std::int64_t i = 0; i < n; ++i) {
    const std::size_t p = order[static_cast<std::size_t>(i)];
    const Columns& from = *parts[p];
    const std::size_t sets = from.counts.size();
    const auto base = static_cast<std::int64_t>(itemAt[p]);
    for (std::size_t j = 0; j < sets; ++j) offsets[setAt[p] + j] = base + from.offsets[j];
    std::copy_n(from.items.data(), from.items.size(), items + itemAt[p]);
    std::copy_n(from.counts.data(), sets, counts + setAt[p]);
  }
}

}  // namespace

struct FlatReceiver::Bin final : ItemsetReceiver::Part {
  // One of many parts takes the kept mapping that fits it, rather than the
  // largest, which the joined result is to have.
  Bin(const ItemsetSorter& sorter, bool many)
      : sorter(sorter),
        columns(many ? AnonymousMapping::Fit::smallest : AnonymousMapping::Fit::largest) {}

  const ItemsetSorter& sorter;
  Columns columns;
  std::list<Bin>::iterator self;

  std::size_t sets() const { return columns.counts.size(); }

  void add(std::span<const int> itemset, std::int64_t support) override {
    columns.add(sorter, itemset, support);
  }
};

FlatReceiver::FlatReceiver(int threads) : threads_(std::max(1, threads)) { addBin(bins_.end()); }

void FlatReceiver::expectItems(std::span<const std::uint8_t> mayOccur) {
  sorter_ = ItemsetSorter(mayOccur);
}

FlatReceiver::~FlatReceiver() = default;

void FlatReceiver::addBin(std::list<Bin>::iterator where) {
  const auto bin = bins_.emplace(where, sorter_, threads_ > 1);
  bin->self = bin;
}

ItemsetReceiver::Part& FlatReceiver::first() { return bins_.front(); }

std::vector<ItemsetReceiver::Part*> FlatReceiver::split(Part& at, std::size_t n) {
  std::vector<Part*> parts;
  parts.reserve(n);
  const std::lock_guard lock(mutex_);
  const auto where = std::next(static_cast<Bin&>(at).self);
  for (std::size_t i = 0; i < n; ++i) {
    addBin(where);
    parts.push_back(&*std::prev(where));
  }
  return parts;
}

FlatReceiver::Arrays FlatReceiver::take() {
  const std::lock_guard lock(mutex_);
  std::vector<Bin*> filled;
  for (Bin& bin : bins_) {
    if (bin.sets() != 0) filled.push_back(&bin);
  }
  Arrays out;
  if (filled.empty()) {
    out.offsets.push_back(0);
  } else if (filled.size() == 1) {
    // One part holds everything: its arrays are the result.
    Columns& only = filled.front()->columns;
    out.offsets = std::move(only.offsets);
    out.items = std::move(only.items);
    out.counts = std::move(only.counts);
  } else {
    std::vector<const Columns*> parts;
    for (const Bin* bin : filled) parts.push_back(&bin->columns);
    join(parts, threads_, out);
  }
  out.offsets.shrinkToFit();
  out.items.shrinkToFit();
  out.counts.shrinkToFit();
  bins_.clear();
  addBin(bins_.end());
  return out;
}
