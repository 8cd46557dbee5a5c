#include "mining/designs/eclat/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

std::string defaultDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string("/tmp");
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
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("write", n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  return offset;
}

void RecordFile::read(std::uint64_t offset, std::span<unsigned char> into) const {
  const int fd = fd_.load(std::memory_order_acquire);
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t n =
        ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("read back", n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
}
