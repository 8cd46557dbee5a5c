#include "data/source_streambuf.h"

namespace apriori::data::input {

SourceStreambuf::SourceStreambuf(ByteSource& source, std::size_t bufferBytes)
    : source_(&source), buffer_(bufferBytes > 0 ? bufferBytes : 1) {}

SourceStreambuf::int_type SourceStreambuf::underflow() {
  if (gptr() != egptr()) return traits_type::to_int_type(*gptr());
  // What the source throws goes through as it is: the stream's readers take
  // a failed read from any exception.
  const std::size_t got = source_->read(buffer_);
  if (got == 0) return traits_type::eof();
  setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
  return traits_type::to_int_type(buffer_[0]);
}

}  // namespace apriori::data::input
