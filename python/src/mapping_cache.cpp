#include "mapping_cache.h"

#include <sys/mman.h>

namespace apriori::python {

MappingCache::MappingCache(std::size_t maxBytes, std::size_t maxMappings)
    : maxBytes_(maxBytes), maxMappings_(maxMappings) {}

MappingCache::~MappingCache() {
  for (const Mapping& mapping : kept_) munmap(mapping.base, mapping.bytes);
}

MappingCache& MappingCache::shared() {
  // Never destroyed: numpy may free arrays during the interpreter's
  // shutdown, after static destructors would have run.
  static MappingCache* const cache = new MappingCache(std::size_t{256} << 20, 16);
  return *cache;
}

bool MappingCache::offer(Mapping mapping) {
  if (mapping.base == nullptr || mapping.bytes > maxBytes_ || maxMappings_ == 0) return false;
  // Outside the lock: a system call over the whole mapping. A kernel without
  // MADV_FREE keeps the pages as they are, which is fine too.
  madvise(mapping.base, mapping.bytes, MADV_FREE);
  std::vector<Mapping> evicted;
  {
    const std::lock_guard lock(mutex_);
    std::size_t drop = 0;
    std::size_t bytes = bytes_;
    while (drop < kept_.size() &&
           (bytes + mapping.bytes > maxBytes_ || kept_.size() - drop + 1 > maxMappings_)) {
      bytes -= kept_[drop++].bytes;
    }
    evicted.assign(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(drop));
    kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(drop));
    kept_.push_back(mapping);
    bytes_ = bytes + mapping.bytes;
  }
  for (const Mapping& old : evicted) munmap(old.base, old.bytes);
  return true;
}

MappingCache::Mapping MappingCache::take(std::size_t bytes, bool largest) {
  const std::lock_guard lock(mutex_);
  std::size_t best = kept_.size();
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    if (kept_[i].bytes < bytes) continue;
    if (best == kept_.size() ||
        (largest ? kept_[i].bytes > kept_[best].bytes : kept_[i].bytes < kept_[best].bytes)) {
      best = i;
    }
  }
  if (best == kept_.size()) return {};
  const Mapping found = kept_[best];
  kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(best));
  bytes_ -= found.bytes;
  return found;
}

std::size_t MappingCache::bytes() const {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

std::size_t MappingCache::size() const {
  const std::lock_guard lock(mutex_);
  return kept_.size();
}

}  // namespace apriori::python
