/*
 * Parks byte ranges in one temporary file and reads them back by offset. The first store creates
 * the descriptor, which then stays the same until the destructor, so later calls load it without
 * the mutex. Writers share only the atomic end counter, and pwrite and pread carry their own
 * offsets, so no file position is shared. A range may be copied out only once its store has
 * returned true.
 */
#include "results/spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace apriori::results {

namespace {

constexpr std::size_t kCopyPiece = std::size_t{1} << 20;

std::string defaultDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string("/tmp");
}

}  // namespace

SpillFile::SpillFile(std::string directory)
    : directory_(directory.empty() ? defaultDirectory() : std::move(directory)) {}

SpillFile::~SpillFile() {
  const int fd = fd_.load();
  if (fd >= 0) ::close(fd);
}

// Threads racing on the first store queue at the mutex; checking fd_ again under it makes
// latecomers reuse the winner's file instead of overwriting and leaking its descriptor.
bool SpillFile::open(std::string& error) {
  const std::lock_guard lock(openMutex_);
  if (fd_.load() >= 0) return true;
  int fd = ::open(directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: make one and unlink it at once.
    std::string pattern = directory_ + "/apriori-spill-XXXXXX";
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
  }
  if (fd < 0) {
    error = "cannot make a temporary file in " + directory_ + ": " + std::strerror(errno);
    return false;
  }
  fd_.store(fd);
  return true;
}

bool SpillFile::store(std::string_view bytes, std::uint64_t& offset, std::string& error) {
  if (fd_.load() < 0 && !open(error)) return false;
  const int fd = fd_.load();
  // Each store takes its own range, so stores run side by side.
  offset = end_.fetch_add(bytes.size());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno, so it is reported as a full disk rather than with a stale code.
    if (n <= 0) {
      error = "cannot write a temporary file in " + directory_ + ": " +
              std::strerror(n < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool SpillFile::copyOut(std::uint64_t offset, std::uint64_t length,
                        const std::function<bool(std::string_view)>& piece, std::string& error) {
  const int fd = fd_.load();
  const auto buffer = std::make_unique_for_overwrite<char[]>(kCopyPiece);
  std::uint64_t done = 0;
  while (done < length) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kCopyPiece, length - done));
    const ssize_t n = ::pread(fd, buffer.get(), want, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "cannot read back a temporary file in " + directory_ + ": " +
              (n < 0 ? std::strerror(errno) : "it is shorter than what was written");
      return false;
    }
    if (!piece(std::string_view(buffer.get(), static_cast<std::size_t>(n)))) return false;
    done += static_cast<std::uint64_t>(n);
  }
  // The space is not needed again; a file system that cannot punch holes
  // keeps it until the file is closed.
  if (fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                static_cast<off_t>(length)) != 0) {
  }
  return true;
}

}  // namespace apriori::results
