// A stream buffer over a ByteSource, for the readers that walk a stream
// (data/transaction_reader.h): the benchmark's loader and the sorted list
// read a compressed file through it as they read a plain one. What a failed
// read throws leaves the buffer as it is.
#pragma once

#include <streambuf>
#include <vector>

#include "data/byte_source.h"

namespace apriori::data::input {

class SourceStreambuf : public std::streambuf {
 public:
  explicit SourceStreambuf(ByteSource& source, std::size_t bufferBytes = std::size_t{1} << 20);

 protected:
  int_type underflow() override;

 private:
  ByteSource* source_;
  std::vector<char> buffer_;
};

}  // namespace apriori::data::input
