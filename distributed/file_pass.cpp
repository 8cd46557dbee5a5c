/*
 * Hands a stream reader the bytes of one share while the file is read chunk by chunk from offset
 * 0. The reader pulls through underflow, which calls readChunk until a chunk overlaps the share;
 * readChunk checksums the bytes, looks in them for the share's two line starts and moves next_ on.
 * The share's ends stay kUnknown until their bytes have gone by, so range and checksum are
 * complete only after finish has drained the rest.
 */
#include "distributed/file_pass.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "data/line_ends.h"

namespace apriori::distributed {

std::size_t readAt(int fd, std::uint64_t offset, std::span<char> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n =
        pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    // A signal can interrupt pread before it transfers anything; that is no read error, so the
    // same offset is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::system_category(), "read");
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

FilePass::FilePass(int fd, std::uint64_t size, ByteRange nominal, bool last, std::size_t chunk)
    : fd_(fd), size_(size), nominal_(nominal), chunk_(std::max<std::size_t>(chunk, 1)) {
  // Offset 0 and the end of the file are line starts; anything between is
  // decided by the byte before it and the byte at it.
  const auto known = [&](std::uint64_t at) {
    // With a size of 100, a nominal end of 0 stays 0, 100 or 120 gives 100, and 40 stays kUnknown
    // until findLineStarts meets it.
    return at == 0 || at >= size ? std::min(at, size) : kUnknown;
  };
  begin_ = known(nominal.begin);
  end_ = last ? size : known(nominal.end);
}

void FilePass::findLineStarts(const char* data, std::size_t n, std::uint64_t at) {
  for (std::uint64_t* found : {&begin_, &end_}) {
    if (*found != kUnknown) continue;
    const std::uint64_t from = found == &begin_ ? nominal_.begin : nominal_.end;
    for (std::uint64_t p = std::max(from, at); p < at + n; ++p) {
      // The byte before a chunk's first one is gone from the buffer, so it comes from previous_,
      // which readChunk must therefore update only after this search.
      const char before = p == at ? previous_ : data[p - at - 1];
      if (data::startsLine(before, data[p - at])) {
        *found = p;
        break;
      }
    }
  }
}

bool FilePass::readChunk() {
  if (next_ >= size_ || endedEarly_ || readError_ != 0) return false;
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_, size_ - next_));
  buffer_.resize(want);
  std::size_t got = 0;
  try {
    got = readAt(fd_, next_, buffer_);
  } catch (const std::system_error& error) {
    readError_ = error.code().value();
    return false;
  }
  if (got < want) {
    // The file shrank since its size was agreed: its bytes are no longer the
    // ones the other processes split it by.
    endedEarly_ = true;
    next_ += got;
    return false;
  }
  checksum_.update(std::string_view(buffer_.data(), got));
  findLineStarts(buffer_.data(), got, next_);
  chunkStart_ = next_;
  next_ += got;
  previous_ = buffer_[got - 1];
  if (next_ == size_) {
    // No line starts between the nominal end and the end of the file, so the share's end falls at
    // size_.
    if (begin_ == kUnknown) begin_ = size_;
    if (end_ == kUnknown) end_ = size_;
  }
  return true;
}

FilePass::int_type FilePass::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  for (;;) {
    if (end_ != kUnknown && next_ >= end_) return traits_type::eof();
    if (!readChunk()) return traits_type::eof();
    if (begin_ == kUnknown) continue;  // the share starts further on
    const std::uint64_t from = std::max(chunkStart_, begin_);
    const std::uint64_t to = end_ == kUnknown ? next_ : std::min(next_, end_);
    if (from >= to) continue;
    char* first = buffer_.data() + (from - chunkStart_);
    // The get area points into buffer_ itself, so the next readChunk may run only once these bytes
    // are consumed. For a chunk at 100 to 200 and a share from 130 to 180, it covers buffer bytes
    // 30 to 79.
    setg(first, first, first + (to - from));
    return traits_type::to_int_type(*gptr());
  }
}

void FilePass::finish() {
  setg(nullptr, nullptr, nullptr);
  while (readChunk()) {
  }
}

}  // namespace apriori::distributed
