// One read of a whole file from its start, in order, that checksums every
// byte and hands the bytes of one share to a stream: the share's ends are
// found in the same bytes (the first line start at or after each nominal
// end, as byte_range.h defines it), so that what is parsed is exactly what
// was checksummed, whatever happens to the file meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <streambuf>
#include <vector>

#include "distributed/byte_range.h"
#include "distributed/checksum.h"

namespace apriori::distributed {

class FilePass : public std::streambuf {
 public:
  // The first `size` bytes of `fd`; `nominal` is the share before it is
  // moved to line starts; the last share ends at `size`.
  FilePass(int fd, std::uint64_t size, ByteRange nominal, bool last, std::size_t chunk);

  // Reads (and checksums) what is left of the file after the share.
  void finish();

  // After finish(), unless the pass failed: the share, moved to line starts.
  ByteRange range() const { return {begin_, end_}; }
  std::uint64_t checksum() const { return checksum_.value(); }
  // The file ended before `size` bytes.
  bool endedEarly() const { return endedEarly_; }
  std::uint64_t bytesRead() const { return next_; }
  // errno of a failed read, 0 if none.
  int readError() const { return readError_; }

 protected:
  int_type underflow() override;

 private:
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
  bool readChunk();
  void findLineStarts(const char* data, std::size_t n, std::uint64_t at);

  int fd_;
  std::uint64_t size_;
  ByteRange nominal_;
  std::size_t chunk_;
  std::vector<char> buffer_;
  std::uint64_t chunkStart_ = 0;  // file offset of buffer_[0]
  std::uint64_t next_ = 0;        // file offset after the buffer
  char previous_ = '\0';          // the byte at next_ - 1
  std::uint64_t begin_ = kUnknown;
  std::uint64_t end_ = kUnknown;
  Checksum checksum_;
  bool endedEarly_ = false;
  int readError_ = 0;
};

// Fills `buffer` from `offset`; fewer bytes only at the end of the file.
// Throws std::system_error on a read error.
std::size_t readAt(int fd, std::uint64_t offset, std::span<char> buffer);

}  // namespace apriori::distributed
