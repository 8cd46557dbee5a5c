// The bytes of gzip data (RFC 1952, one member or several back to back, as
// `gzip -c a b` writes them) decompressed by zlib. Corrupt data and data cut
// short throw std::runtime_error with a line that says which.
#pragma once

#include <zlib.h>

#include <vector>

#include "data/byte_source.h"

namespace apriori::data::input {

class GzipSource : public ByteSource {
 public:
  explicit GzipSource(ByteSource& raw);
  ~GzipSource() override;
  GzipSource(const GzipSource&) = delete;
  GzipSource& operator=(const GzipSource&) = delete;

  std::size_t read(std::span<char> to) override;

 private:
  ByteSource* raw_;
  z_stream stream_{};
  std::vector<unsigned char> in_;
  bool rawDone_ = false;   // the compressed bytes are all read
  bool inMember_ = false;  // a member has begun and not yet ended
};

}  // namespace apriori::data::input
