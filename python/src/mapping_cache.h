// Large anonymous mappings kept for reuse once their arrays are freed, as a
// malloc keeps its heap: memory the process faulted in once is written
// again at memory speed, while a fresh mapping is zeroed by the kernel page
// by page, and on a virtual machine that returns freed memory to its host,
// faulted in there too (measured: 60 MB of fresh pages cost more than the
// mining that fills them). Kept mappings are marked MADV_FREE: the kernel
// takes their pages back when memory runs short, and a mapping it emptied
// just faults in afresh.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace apriori::python {

class MappingCache {
 public:
  struct Mapping {
    void* base = nullptr;
    std::size_t bytes = 0;
  };

  // At most `maxBytes` in at most `maxMappings` mappings.
  MappingCache(std::size_t maxBytes, std::size_t maxMappings);
  MappingCache(const MappingCache&) = delete;
  MappingCache& operator=(const MappingCache&) = delete;
  ~MappingCache();

  // The process's cache, for AnonymousMapping.
  static MappingCache& shared();

  // Keeps the mapping (true) or leaves it to the caller (false: too large).
  // Makes room by unmapping the oldest ones.
  bool offer(Mapping mapping);
  // A kept mapping of at least `bytes` (base null when there is none): the
  // smallest such one, or with `largest` the largest (for a buffer whose
  // final size is unknown). Its contents are undefined.
  Mapping take(std::size_t bytes, bool largest);
  std::size_t bytes() const;
  std::size_t size() const;

 private:
  const std::size_t maxBytes_;
  const std::size_t maxMappings_;
  mutable std::mutex mutex_;
  std::vector<Mapping> kept_;  // oldest first
  std::size_t bytes_ = 0;
};

}  // namespace apriori::python
