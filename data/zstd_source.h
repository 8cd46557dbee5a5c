// The bytes of zstd data (one frame or several back to back) decompressed by
// libzstd. Corrupt data and data cut short throw std::runtime_error with a
// line that says which.
#pragma once

#include <zstd.h>

#include <vector>

#include "data/byte_source.h"

namespace apriori::data::input {

class ZstdSource : public ByteSource {
 public:
  explicit ZstdSource(ByteSource& raw);
  ~ZstdSource() override;
  ZstdSource(const ZstdSource&) = delete;
  ZstdSource& operator=(const ZstdSource&) = delete;

  std::size_t read(std::span<char> to) override;

 private:
  ByteSource* raw_;
  ZSTD_DStream* stream_;
  std::vector<char> in_;
  ZSTD_inBuffer input_{nullptr, 0, 0};
  bool rawDone_ = false;    // the compressed bytes are all read
  bool frameOpen_ = false;  // a frame has begun and is not yet wholly decoded
};

}  // namespace apriori::data::input
