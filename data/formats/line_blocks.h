// The input of the format readers as blocks of whole lines, so that the
// tokenizer walks bytes in memory and never sees a line cut in two. A block
// ends right after a line end (the last one may end anywhere); a line longer
// than the buffer grows it. Bytes come from a file descriptor, a stream, or
// lie in memory already (then the whole range is one block, not copied).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/byte_source.h"

namespace apriori::data::formats {

// Where the bytes come from (a file, a stream, a decompressor).
using ByteSource = input::ByteSource;

// Reads a file descriptor (not closed here), retrying interrupted reads.
class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  std::size_t read(std::span<char> to) override;

 private:
  int fd_;
};

// Reads any stream through its buffer.
class StreamSource : public ByteSource {
 public:
  explicit StreamSource(std::istream& in) : in_(&in) {}
  std::size_t read(std::span<char> to) override;

 private:
  std::istream* in_;
};

struct Block {
  const char* begin = nullptr;
  const char* end = nullptr;
  bool last = false;  // the input ends with this block
};

class LineBlocks {
 public:
  // `chunk` is the size of each read (and of the buffer, unless a line is
  // longer). A byte order mark leads only at `fileStart`.
  explicit LineBlocks(ByteSource& source, std::size_t chunk = std::size_t{1} << 20,
                      bool fileStart = true);
  // Bytes in memory: one block. A byte order mark leads only at `fileStart`.
  explicit LineBlocks(std::string_view bytes, bool fileStart = true);

  // The next block; false at the end of the input or on a read error. The
  // block stays valid until the next call. A UTF-8 byte order mark at the
  // start of the input is left out (it is no part of the first name).
  bool next(Block& block);
  // Why reading failed; empty when it did not.
  const std::string& error() const { return error_; }

 private:
  // Reads more into the buffer after `filled_`; false at the end (or on an error).
  bool fill();

  ByteSource* source_ = nullptr;
  std::string_view memory_;
  std::vector<char> buffer_;
  std::size_t filled_ = 0;  // bytes of buffer_ holding input
  std::size_t taken_ = 0;   // bytes of buffer_ handed out in the last block
  bool skipBom_ = true;     // a byte order mark may still lead
  bool pendingCr_ = false;  // the last block ended with CR: a following LF belongs to it
  bool finished_ = false;
  std::string error_;
};

}  // namespace apriori::data::formats
