// Where the bytes of an input come from, one read at a time: a file, a
// stream, bytes in memory, or a decompressor over any of them. The readers
// of every format take their bytes through this one interface.
#pragma once

#include <cstddef>
#include <span>

namespace apriori::data::input {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills the front of `to`; returns how many bytes, 0 only at the end.
  // Throws (std::system_error for a failed system call, std::runtime_error
  // for data that cannot be decoded) on a read error.
  virtual std::size_t read(std::span<char> to) = 0;
};

}  // namespace apriori::data::input
