#include "mining/designs/eclat/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace apriori::mining {

namespace {

std::string defaultDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string("/tmp");
}

// All `size` bytes through `io(done)`, a pwrite or pread of what is left
// after `done` bytes, over short counts and interruptions: 0, the errno of
// a failure, or -1 when a call moved nothing.
template <class Io>
int transfer(std::size_t size, Io&& io) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = io(done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return -1;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

RecordFile::RecordFile(std::string directory)
    : directory_(directory.empty() ? defaultDirectory() : std::move(directory)) {}

RecordFile::~RecordFile() {
  if (const int fd = fd_.load(); fd >= 0) ::close(fd);
}

void RecordFile::fail(const char* what, int error) const {
  throw std::runtime_error(std::string("cannot ") + what +
                           " the temporary file that holds the records of the output in " +
                           directory_ + ": " + std::strerror(error));
}

int RecordFile::open() {
  if (const int fd = fd_.load(std::memory_order_acquire); fd >= 0) return fd;
  const std::lock_guard lock(openMutex_);
  if (const int fd = fd_.load(); fd >= 0) return fd;
  int fd = ::open(directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string pattern = directory_ + "/apriori-records-XXXXXX";
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
  }
  if (fd < 0) fail("make", errno);
  fd_.store(fd, std::memory_order_release);
  return fd;
}

std::uint64_t RecordFile::store(std::span<const unsigned char> bytes) {
  const int fd = open();
  // Each store takes its own range, so stores run side by side.
  const std::uint64_t offset = end_.fetch_add(bytes.size());
  const int error = transfer(bytes.size(), [&](std::size_t done) {
    return ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                    static_cast<off_t>(offset + done));
  });
  if (error != 0) fail("write", error < 0 ? ENOSPC : error);
  return offset;
}

void RecordFile::read(std::uint64_t offset, std::span<unsigned char> into) const {
  const int fd = fd_.load(std::memory_order_acquire);
  const int error = transfer(into.size(), [&](std::size_t done) {
    return ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
  });
  if (error != 0) fail("read back", error < 0 ? EIO : error);
}

}  // namespace apriori::mining
