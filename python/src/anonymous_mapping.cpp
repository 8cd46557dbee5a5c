#include "anonymous_mapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "mapping_cache.h"

namespace apriori::python {

namespace {

constexpr std::size_t kFirst = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// How far a reservation runs ahead: a growth by mremap costs a system call
// and, where the kernel cannot move huge pages whole, splits them.
constexpr std::size_t kAhead = 8;
constexpr std::size_t kMaxLead = std::size_t{1} << 30;

std::size_t roundUp(std::size_t bytes, std::size_t unit) {
  return bytes > SIZE_MAX - unit ? SIZE_MAX : (bytes + unit - 1) / unit * unit;
}

std::size_t pageSize() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

AnonymousMapping::AnonymousMapping(AnonymousMapping&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      reserved_(std::exchange(other.reserved_, 0)),
      warm_(std::exchange(other.warm_, false)) {}

AnonymousMapping& AnonymousMapping::operator=(AnonymousMapping&& other) noexcept {
  if (this != &other) {
    release();
    base_ = std::exchange(other.base_, nullptr);
    reserved_ = std::exchange(other.reserved_, 0);
    warm_ = std::exchange(other.warm_, false);
  }
  return *this;
}

AnonymousMapping::~AnonymousMapping() { release(); }

void AnonymousMapping::release() {
  if (base_ == nullptr) return;
  if (reserved_ < kKeepFrom || !MappingCache::shared().offer({base_, reserved_})) {
    munmap(base_, reserved_);
  }
  base_ = nullptr;
  reserved_ = 0;
  warm_ = false;
}

void AnonymousMapping::reserve(std::size_t bytes, Fit fit) {
  if (bytes <= reserved_) return;
  if (base_ == nullptr) {
    // A kept mapping: faulted in already.
    const MappingCache::Mapping kept = MappingCache::shared().take(bytes, fit == Fit::largest);
    if (kept.base != nullptr) {
      base_ = kept.base;
      reserved_ = kept.bytes;
      warm_ = true;
      return;
    }
  }
  const std::size_t lead = std::min(reserved_ * (kAhead - 1), kMaxLead);
  // The generous size first, then smaller ones where memory is tight (a
  // strict overcommit policy charges every mapped byte).
  const std::size_t wanted[] = {
      fit == Fit::exact ? bytes : std::max({bytes, kFirst, reserved_ + lead}),
      std::max(bytes, reserved_ * 2), bytes};
  for (std::size_t size : wanted) {
    size = roundUp(size, size >= AnonymousMapping::kHugeFrom ? kHugePage : pageSize());
    void* block = base_ == nullptr ? mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                   : mremap(base_, reserved_, size, MREMAP_MAYMOVE);
    if (block == MAP_FAILED) continue;
    base_ = block;
    reserved_ = size;
    warm_ = false;
    // A hint only: without transparent huge pages it fails, and 4 KiB pages do.
    if (size >= kHugeFrom) madvise(base_, size, MADV_HUGEPAGE);
    return;
  }
  throw std::bad_alloc();
}

void AnonymousMapping::shrink(std::size_t bytes) {
  // A kept mapping stays whole: its pages are faulted in already, and
  // split up it would come back in pieces too small for the next large
  // array. It goes back whole when its array is freed.
  if (base_ == nullptr || warm_) return;
  if (bytes == 0) {
    release();
    return;
  }
  const std::size_t keep = roundUp(bytes, pageSize());
  if (keep >= reserved_) return;
  // What lies past `keep` was never touched; failing to unmap it only
  // leaves it mapped.
  if (munmap(static_cast<char*>(base_) + keep, reserved_ - keep) == 0) reserved_ = keep;
}

}  // namespace apriori::python
