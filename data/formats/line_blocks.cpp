#include "data/formats/line_blocks.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <new>
#include <stdexcept>
#include <system_error>

#include "data/line_ends.h"
#include "data/transaction_reader.h"

namespace apriori::data::formats {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Just past the last line end in [begin, end), or nullptr when there is none.
const char* afterLastLineEnd(const char* begin, const char* end) {
  for (const char* p = end; p != begin; --p) {
    if (isLineEndByte(p[-1])) return p;
  }
  return nullptr;
}

}  // namespace

std::size_t FdSource::read(std::span<char> to) {
  for (;;) {
    const ssize_t n = ::read(fd_, to.data(), to.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw std::system_error(errno, std::system_category());
  }
}

std::size_t StreamSource::read(std::span<char> to) {
  using Traits = std::streambuf::traits_type;
  std::streambuf* buffer = in_->rdbuf();
  if (buffer == nullptr) throw std::runtime_error("the stream has no buffer");
  if (to.empty()) return 0;
  // Only what the buffer holds (or says it can give) is asked for, so that a
  // buffer that throws on its next refill loses no bytes it served before.
  std::streamsize ready = buffer->in_avail();
  if (ready < 0) return 0;
  if (ready == 0) {
    if (Traits::eq_int_type(buffer->sgetc(), Traits::eof())) return 0;
    ready = buffer->in_avail();
    if (ready <= 0) {
      // An unbuffered stream: one byte at a time.
      to[0] = Traits::to_char_type(buffer->sbumpc());
      return 1;
    }
  }
  const std::streamsize n = buffer->sgetn(
      to.data(), std::min<std::streamsize>(ready, static_cast<std::streamsize>(to.size())));
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

LineBlocks::LineBlocks(ByteSource& source, std::size_t chunk, bool fileStart)
    : source_(&source), buffer_(std::max<std::size_t>(chunk, 1)), skipBom_(fileStart) {}

LineBlocks::LineBlocks(std::string_view bytes, bool fileStart)
    : memory_(bytes), skipBom_(fileStart) {}

bool LineBlocks::fill() {
  if (filled_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
  std::size_t got = 0;
  try {
    got = source_->read(std::span<char>(buffer_).subspan(filled_));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::system_error& failure) {
    error_ = failure.code().message();
    return false;
  } catch (const std::exception& failure) {
    error_ = transaction_reader::readFailureCause(failure);
    return false;
  }
  filled_ += got;
  return got > 0;
}

bool LineBlocks::next(Block& block) {
  if (finished_) return false;
  if (source_ == nullptr) {
    finished_ = true;
    if (skipBom_ && memory_.starts_with(kBom)) memory_.remove_prefix(kBom.size());
    block = {memory_.data(), memory_.data() + memory_.size(), true};
    return true;
  }
  // What the last block left is the start of this one.
  std::memmove(buffer_.data(), buffer_.data() + taken_, filled_ - taken_);
  filled_ -= taken_;
  taken_ = 0;
  const char* cut = nullptr;
  bool atEnd = false;
  std::size_t searched = 0;
  while (cut == nullptr) {
    if (!fill()) {
      if (!error_.empty()) {
        finished_ = true;
        return false;
      }
      atEnd = true;
      break;
    }
    if (pendingCr_) {
      // The line feed of a CR LF split between two reads.
      pendingCr_ = false;
      if (buffer_[0] == '\n') {
        std::memmove(buffer_.data(), buffer_.data() + 1, --filled_);
        if (filled_ == 0) continue;
      }
    }
    if (skipBom_) {
      if (filled_ < kBom.size() && kBom.starts_with({buffer_.data(), filled_})) continue;
      skipBom_ = false;
      if (std::string_view(buffer_.data(), filled_).starts_with(kBom)) {
        std::memmove(buffer_.data(), buffer_.data() + kBom.size(), filled_ -= kBom.size());
      }
    }
    cut = afterLastLineEnd(buffer_.data() + searched, buffer_.data() + filled_);
    searched = filled_;
  }
  if (atEnd) {
    finished_ = true;
    block = {buffer_.data(), buffer_.data() + filled_, true};
    taken_ = filled_;
    return true;
  }
  // Whether a CR is followed by LF is known unless it is the last byte read.
  pendingCr_ = cut[-1] == '\r' && cut == buffer_.data() + filled_;
  block = {buffer_.data(), cut, false};
  taken_ = static_cast<std::size_t>(cut - buffer_.data());
  return true;
}

}  // namespace apriori::data::formats
