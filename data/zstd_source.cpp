/*
 * Pulls compressed bytes from another ByteSource into in_ and has libzstd decompress them straight
 * into the caller's buffer. input_ keeps the unread part of in_ between calls, while rawDone_ and
 * frameOpen_ together tell a finished stream from a truncated one.
 */
#include "data/zstd_source.h"

#include <zstd_errors.h>

#include <new>
#include <stdexcept>
#include <string>

namespace apriori::data::input {

ZstdSource::ZstdSource(ByteSource& raw)
    : raw_(&raw), stream_(ZSTD_createDStream()), in_(ZSTD_DStreamInSize()) {
  if (stream_ == nullptr) throw std::bad_alloc();
}

ZstdSource::~ZstdSource() { ZSTD_freeDStream(stream_); }

std::size_t ZstdSource::read(std::span<char> to) {
  if (to.empty()) return 0;
  for (;;) {
    if (input_.pos == input_.size && !rawDone_) {
      const std::size_t got = raw_->read(in_);
      rawDone_ = got == 0;
      input_ = {in_.data(), got, 0};
    }
    const bool noInput = input_.pos == input_.size;
    if (!frameOpen_ && noInput) {
      if (rawDone_) return 0;
      continue;
    }
    // With a frame open the decoder is called even without input, because it may still hold output
    // that did not fit the previous buffer.
    ZSTD_outBuffer output{to.data(), to.size(), 0};
    const std::size_t status = ZSTD_decompressStream(stream_, &output, &input_);
    if (ZSTD_isError(status) != 0) {
      if (ZSTD_getErrorCode(status) == ZSTD_error_memory_allocation) throw std::bad_alloc();
      throw std::runtime_error(std::string("the zstd data is corrupt (") +
                               ZSTD_getErrorName(status) + ')');
    }
    // 0: a frame is decoded and flushed; the next byte, if any, starts another.
    frameOpen_ = status != 0;
    if (output.pos > 0) return output.pos;
    // The call above had no input and gave no output.
    if (frameOpen_ && noInput && rawDone_) {
      throw std::runtime_error("the zstd data ends before its end (the file is cut short)");
    }
  }
}

}  // namespace apriori::data::input
