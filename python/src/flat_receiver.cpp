#include "flat_receiver.h"

#include <algorithm>
#include <memory>

namespace apriori::python {

namespace {

// A part's arrays, offsets from its own start: empty, or a 0 and then one
// end per itemset.
struct Columns {
  explicit Columns(AnonymousMapping::Fit fit) : offsets(fit), items(fit), counts(fit) {
    offsets.pushBack(0);
  }

  PodBuffer<std::int64_t> offsets;  // a 0, then one end per itemset
  PodBuffer<std::int32_t> items;
  PodBuffer<std::int64_t> counts;

  // The end and the count of an itemset just written: offsets holds one more
  // than counts, so one check of counts' room covers both.
  void close(std::int64_t support) {
    if (counts.size() == counts.capacity() || offsets.size() == offsets.capacity()) {
      offsets.reserveMore();
      counts.reserveMore();
    }
    offsets.pushUnchecked(static_cast<std::int64_t>(items.size()));
    counts.pushUnchecked(support);
  }
  void add(const ItemsetSorter& sorter, std::span<const int> itemset, std::int64_t support) {
    sorter.sort(itemset, items.extend(itemset.size(), ItemsetSorter::kSlack));
    close(support);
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

struct FlatReceiver::Bin : mining::ItemsetReceiver::Part {
  // One of many parts takes the kept mapping that fits it, rather than the
  // largest, which the joined result is to have.
  Bin(const ItemsetSorter& sorter, bool many)
      : sorter(sorter),
        columns(many ? AnonymousMapping::Fit::smallest : AnonymousMapping::Fit::largest) {}
  // The receiver owns its parts through Bin pointers, of either kind.
  virtual ~Bin() = default;

  const ItemsetSorter& sorter;
  Columns columns;
  std::list<std::unique_ptr<Bin>>::iterator self;

  std::size_t sets() const { return columns.counts.size(); }

  void add(std::span<const int> itemset, std::int64_t support) override {
    columns.add(sorter, itemset, support);
  }
};

namespace {

#ifdef APRIORI_COMPRESS
// A part whose add() is compiled for AVX-512 as a whole, the read-back and
// the buffers' code inlined into it: for a million small itemsets, the calls
// in between cost as much as the sorting.
struct CompressingBin final : FlatReceiver::Bin {
  using Bin::Bin;

  APRIORI_COMPRESS_TARGET void add(std::span<const int> itemset, std::int64_t support) override {
    std::int32_t* at = columns.items.extend(itemset.size(), ItemsetSorter::kSlack);
    if (!sorter.compressed(itemset, at)) sorter.sort(itemset, at);
    columns.close(support);
  }
};
#endif

}  // namespace

FlatReceiver::FlatReceiver(int threads) : threads_(std::max(1, threads)) { addBin(bins_.end()); }

void FlatReceiver::expectItems(std::span<const std::uint8_t> mayOccur) {
  const std::lock_guard lock(mutex_);
  // Only before anything was received: the parts read the sorter as they go.
  if (bins_.size() != 1 || bins_.front()->sets() != 0) return;
  sorter_ = ItemsetSorter(mayOccur);
  bins_.clear();
  addBin(bins_.end());
}

FlatReceiver::~FlatReceiver() = default;

void FlatReceiver::addBin(std::list<std::unique_ptr<Bin>>::iterator where) {
  const bool many = threads_ > 1;
  std::unique_ptr<Bin> made;
#ifdef APRIORI_COMPRESS
  if (sorter_.compress()) made = std::make_unique<CompressingBin>(sorter_, many);
#endif
  if (!made) made = std::make_unique<Bin>(sorter_, many);
  const auto bin = bins_.insert(where, std::move(made));
  (*bin)->self = bin;
}

mining::ItemsetReceiver::Part& FlatReceiver::first() { return *bins_.front(); }

std::vector<mining::ItemsetReceiver::Part*> FlatReceiver::split(Part& at, std::size_t n) {
  std::vector<Part*> parts;
  parts.reserve(n);
  const std::lock_guard lock(mutex_);
  const auto where = std::next(static_cast<Bin&>(at).self);
  for (std::size_t i = 0; i < n; ++i) {
    addBin(where);
    parts.push_back(std::prev(where)->get());
  }
  return parts;
}

FlatReceiver::Arrays FlatReceiver::take() {
  const std::lock_guard lock(mutex_);
  std::vector<Bin*> filled;
  for (const std::unique_ptr<Bin>& bin : bins_) {
    if (bin->sets() != 0) filled.push_back(bin.get());
  }
  Arrays out;
  if (filled.empty()) {
    out.offsets.pushBack(0);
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

}  // namespace apriori::python
