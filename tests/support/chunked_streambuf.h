// A stream buffer that serves its bytes a few at a time (or, with a chunk of
// 0, without any get area at all, like an unbuffered stream), so that digit
// runs and line ends straddle refills. Shared by the loader's tests and its
// fuzzer; header-only so the fuzzer needs no test library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <streambuf>
#include <string>
#include <utility>

namespace test_support {

class ChunkedBuf : public std::streambuf {
 public:
  ChunkedBuf(std::string bytes, std::size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}

 protected:
  int_type underflow() override {
    if (chunk_ == 0) return pos_ < bytes_.size() ? traits_type::to_int_type(bytes_[pos_]) : eof();
    if (gptr() != nullptr && gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (pos_ >= bytes_.size()) return eof();
    const std::size_t n = std::min(bytes_.size() - pos_, chunk_);
    char* begin = bytes_.data() + pos_;
    setg(begin, begin, begin + n);
    pos_ += n;
    return traits_type::to_int_type(*begin);
  }
  int_type uflow() override {
    if (chunk_ != 0) return std::streambuf::uflow();
    return pos_ < bytes_.size() ? traits_type::to_int_type(bytes_[pos_++]) : eof();
  }

 private:
  static int_type eof() { return traits_type::eof(); }
  std::string bytes_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

}  // namespace test_support
