#include "distributed/share_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>
#include <streambuf>
#include <system_error>
#include <vector>

#include "data/file_kind.h"

namespace distributed {
namespace {

std::size_t readAt(int fd, std::uint64_t offset, std::span<char> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n =
        pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::system_category(), "read");
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// The bytes [begin, end) of a file as a stream, a megabyte at a time. A read
// error leaves the buffer as an exception, which the reader reports.
class RangeBuf : public std::streambuf {
 public:
  RangeBuf(int fd, ByteRange range) : fd_(fd), next_(range.begin), end_(range.end) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (next_ >= end_) return traits_type::eof();
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end_ - next_));
    buffer_.resize(want);
    const std::size_t got = readAt(fd_, next_, buffer_);
    if (got == 0) {
      next_ = end_;  // the file shrank: the share ends here
      return traits_type::eof();
    }
    next_ += got;
    setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
    return traits_type::to_int_type(*gptr());
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;
  int fd_;
  std::uint64_t next_;
  std::uint64_t end_;
  std::vector<char> buffer_;
};

}  // namespace

ShareFile::~ShareFile() {
  if (fd_ >= 0) close(fd_);
}

bool ShareFile::open(const std::string& path, std::string& error) {
  path_ = path;
  if (const std::string refused = describeNonRegular(path); !refused.empty()) {
    error = refused;
    return false;
  }
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd_ < 0 || fstat(fd_, &info) != 0) {
    error = path + ": cannot open the file: " + std::strerror(errno);
    return false;
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
  return true;
}

ShareLoad ShareFile::read(int rank, int processes) const {
  ShareLoad load;
  const int fd = fd_;
  try {
    load.range = lineAlignedShare(
        size_, rank, processes,
        [fd](std::uint64_t offset, std::span<char> buffer) { return readAt(fd, offset, buffer); });
  } catch (const std::system_error& error) {
    load.error = path_ + ": cannot read the file: " + error.code().message();
    return load;
  }
  RangeBuf buffer(fd, load.range);
  std::istream in(&buffer);
  TransactionListLoad read = readTransactionList(in, path_);
  load.list = std::move(read.list);
  load.error = std::move(read.error);
  return load;
}

ShareLoad readShare(const std::string& path, int rank, int processes) {
  ShareFile file;
  ShareLoad load;
  if (!file.open(path, load.error)) return load;
  return file.read(rank, processes);
}

std::string renumberLine(const std::string& error, const std::string& name,
                         std::int64_t linesBefore) {
  // The reader writes "NAME:LINE: ..."; "NAME: line LINE" is taken as well.
  std::size_t at = name.size();
  if (error.compare(0, at, name) != 0 || at >= error.size()) return error;
  if (error.compare(at, 7, ": line ") == 0) {
    at += 7;
  } else if (error[at] == ':') {
    ++at;
  } else {
    return error;
  }
  std::size_t end = at;
  std::int64_t line = 0;
  while (end < error.size() && end - at < 18 && error[end] >= '0' && error[end] <= '9') {
    line = line * 10 + (error[end] - '0');
    ++end;
  }
  if (end == at) return error;
  return error.substr(0, at) + std::to_string(line + linesBefore) + error.substr(end);
}

}  // namespace distributed
