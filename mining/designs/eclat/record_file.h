// Where the records of the eclat design's recorded parts go once they pass
// their memory budget (records.h): an unnamed temporary file, made on
// first need in $TMPDIR (or /tmp) and gone with the process, whatever ends
// it. Records are not output: each is written once, read back once.
// Threads store into it and read from it at the same time.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

namespace apriori::mining {

class RecordFile {
 public:
  // `directory`: where to make the file; "" takes $TMPDIR, or /tmp.
  explicit RecordFile(std::string directory);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Stores `bytes` and says where they went. Throws std::runtime_error with
  // one line when the file cannot be made or written (a full disk).
  std::uint64_t store(std::span<const unsigned char> bytes);
  // Reads back into `into` what store() put at `offset`; throws as store().
  void read(std::uint64_t offset, std::span<unsigned char> into) const;
  // The bytes stored so far.
  std::uint64_t bytes() const { return end_.load(std::memory_order_relaxed); }

 private:
  int open();
  [[noreturn]] void fail(const char* what, int error) const;

  std::string directory_;
  std::mutex openMutex_;
  std::atomic<int> fd_{-1};
  std::atomic<std::uint64_t> end_{0};
};

}  // namespace apriori::mining
