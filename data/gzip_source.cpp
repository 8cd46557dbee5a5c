/*
 * Decompresses another source's bytes on demand. Each read refills the input buffer once it is
 * used up, lets zlib inflate straight into the caller's span, and loops until it has bytes to
 * return, the input ends or an error is thrown. The zlib stream and two flags carry the position
 * between calls.
 */
#include "data/gzip_source.h"

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>
#include <string>

namespace apriori::data::input {

GzipSource::GzipSource(ByteSource& raw) : raw_(&raw), in_(std::size_t{1} << 18) {
  // 16 + 15: a gzip wrapper around the largest window.
  const int started = inflateInit2(&stream_, 16 + MAX_WBITS);
  if (started == Z_MEM_ERROR) throw std::bad_alloc();
  if (started != Z_OK) throw std::runtime_error("cannot start the gzip decoder");
}

GzipSource::~GzipSource() { inflateEnd(&stream_); }

std::size_t GzipSource::read(std::span<char> to) {
  if (to.empty()) return 0;
  // zlib counts room in a uInt, so a huge span is filled only in part.
  const auto room = static_cast<uInt>(std::min<std::size_t>(to.size(), UINT_MAX / 2));
  for (;;) {
    if (stream_.avail_in == 0 && !rawDone_) {
      const std::size_t got = raw_->read({reinterpret_cast<char*>(in_.data()), in_.size()});
      rawDone_ = got == 0;
      stream_.next_in = in_.data();
      stream_.avail_in = static_cast<uInt>(got);
    }
    // Input that runs out between members is a proper end. Inside a member inflate still runs, as
    // it may hold output that did not fit before.
    if (!inMember_ && stream_.avail_in == 0) {
      if (rawDone_) return 0;
      continue;
    }
    inMember_ = true;
    stream_.next_out = reinterpret_cast<Bytef*>(to.data());
    stream_.avail_out = room;
    const int status = inflate(&stream_, Z_NO_FLUSH);
    const std::size_t produced = room - stream_.avail_out;
    switch (status) {
      case Z_STREAM_END:
        // Another member may follow.
        inflateReset(&stream_);
        inMember_ = false;
        break;
      case Z_OK:
        break;
      case Z_BUF_ERROR:
        // No progress: more input is needed, and there is none.
        if (produced == 0 && stream_.avail_in == 0 && rawDone_) {
          throw std::runtime_error("the gzip data ends before its end (the file is cut short)");
        }
        break;
      case Z_MEM_ERROR:
        throw std::bad_alloc();
      default:
        throw std::runtime_error(std::string("the gzip data is corrupt (") +
                                 (stream_.msg != nullptr ? stream_.msg : "undecodable") + ')');
    }
    // Zero would tell the caller of the end, so an empty member or a header alone goes round
    // again.
    if (produced > 0) return produced;
  }
}

}  // namespace apriori::data::input
