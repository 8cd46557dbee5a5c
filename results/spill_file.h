// A temporary file that holds output which cannot be written yet, so that
// memory stays bounded however far ahead of the output some thread runs. It
// has no name (unlinked at once), so nothing is left behind by a crash, and
// it is made only when first needed. Threads store into it at the same time;
// what was copied out is given back to the file system.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace apriori::results {

class SpillFile {
 public:
  // `directory`: where to make the file; "" takes $TMPDIR, or /tmp.
  explicit SpillFile(std::string directory);
  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  // Stores `bytes`; where they are in `offset`. False with one line in `error`.
  bool store(std::string_view bytes, std::uint64_t& offset, std::string& error);
  // Hands [offset, offset + length) to `piece` in pieces, in order, then
  // gives the space back. False with one line in `error` when the file
  // cannot be read, or as soon as `piece` returns false (error left empty).
  bool copyOut(std::uint64_t offset, std::uint64_t length,
               const std::function<bool(std::string_view)>& piece, std::string& error);

  const std::string& directory() const { return directory_; }

 private:
  bool open(std::string& error);

  std::string directory_;
  std::mutex openMutex_;
  std::atomic<int> fd_{-1};
  std::atomic<std::uint64_t> end_{0};
};

}  // namespace apriori::results
