// A transaction file opened for reading, as its readers see it: its bytes
// from the start (decompressed when its first bytes say gzip or zstd), or any
// byte range of it for readers on several threads, and whether it stayed the
// same while it was read. A file truncated or grown part way through a run
// would otherwise give a result for a file that never existed, with a line
// cut in two taken for a transaction of its own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "data/byte_source.h"
#include "data/compression.h"

namespace apriori::data::input {

class InputFile {
 public:
  // Opens `path`; null when it cannot be opened, with `error` the system's reason.
  static std::unique_ptr<InputFile> open(const std::string& path, std::string& error);
  // Reads `fd`, which stays open (standard input); null when it cannot be looked at.
  static std::unique_ptr<InputFile> borrow(int fd, std::string& error);

  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // A regular file whose size, taken when it was opened, is what it holds (not
  // a file of /proc or /sys, whose size says nothing of what a read gives),
  // read from its start (standard input may stand part way into one).
  bool sized() const { return sized_; }
  std::uint64_t size() const { return sized_ ? size_ : 0; }
  // The size of a regular file however it is read, 0 when it has none: room
  // to reserve.
  std::uint64_t sizeHint() const { return regular_ ? size_ : 0; }
  // What the first bytes say; none when they cannot be read (the reads of
  // bytes() meet the failure again).
  Compression compression();

  // The whole input from its start, decompressed when compressed; each call
  // hands out the same source, which moves through the file.
  ByteSource& bytes();
  // Up to to.size() raw bytes from `offset` (fewer only at the end of the
  // file), for a sized file; safe to call from several threads at once.
  // Throws std::system_error when the read fails.
  std::size_t readAt(std::uint64_t offset, std::span<char> to) const;

  // Empty when a regular file is still as it was opened (same size and
  // modification time, and when bytes() of a sized file were read to their
  // end, exactly size() of them); otherwise why not, in words for a message
  // after the file's name. Empty for a pipe or a terminal.
  std::string change() const;
  // The message for a read of a sized file that found its end at `at`, before size().
  std::string endedAt(std::uint64_t at) const;

  // Called before every read of the raw file with the offset it starts at,
  // on the reading thread: lets a test change the file between two reads.
  void onRead(std::function<void(std::uint64_t offset)> hook) { hook_ = std::move(hook); }

 private:
  class Raw;
  InputFile(int fd, bool owned);
  // Takes the file's kind, size and modification time.
  bool look(std::string& error);
  std::size_t readNext(std::span<char> to);

  int fd_;
  bool owned_;
  bool regular_ = false;  // a regular file (not of /proc or /sys): its changes show
  bool sized_ = false;
  std::uint64_t size_ = 0;
  timespec modified_{};
  std::function<void(std::uint64_t)> hook_;
  // The first bytes of a stream that cannot be read twice (a pipe), served again.
  std::string head_;
  bool peeked_ = false;
  Compression compression_ = Compression::none;
  std::uint64_t rawRead_ = 0;  // bytes of the file read in order
  bool rawEnded_ = false;      // and its end reached
  std::unique_ptr<ByteSource> raw_;
  std::unique_ptr<ByteSource> decoded_;
};

}  // namespace apriori::data::input
