#include "data/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "console/signals.h"

namespace apriori::data {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 18;

bool isWritable(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const int mode = flags & O_ACCMODE;
  if (mode == O_WRONLY || mode == O_RDWR) return true;
  errno = EBADF;
  return false;
}

}  // namespace

bool OutputFile::fail(const std::string& reason, std::string& error) {
  reason_ = reason;
  error = "cannot write " + (name_.empty() ? std::string("the output") : name_) + ": " + reason;
  discard();
  return false;
}

bool OutputFile::passGate(std::string& error) {
  if (!gate_) return true;
  const std::string refused = gate_();
  return refused.empty() || fail(refused, error);
}

bool OutputFile::openDescriptor(int fd, const std::string& name, std::string& error) {
  discard();
  name_ = name;
  if (!isWritable(fd)) return fail(std::strerror(errno), error);
  fd_ = fd;
  ownsFd_ = false;
  return true;
}

bool OutputFile::open(const std::string& path, std::string& error, PathOwner owner) {
  if (owner == PathOwner::kUser && (path.empty() || path == "-")) {
    return openDescriptor(STDOUT_FILENO, "standard output", error);
  }
  discard();
  name_ = path;
  if (owner == PathOwner::kProgram) {
    int code = 0;
    if (const std::string refused = refuseAsProgramFile(path, code); !refused.empty()) {
      return fail(refused, error);
    }
    target_ = path;
  } else if (!resolveLinks(path, target_)) {
    return fail(std::strerror(errno), error);
  }
  struct stat info;
  const bool exists = stat(target_.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) return fail(std::strerror(errno), error);
  if (exists && S_ISDIR(info.st_mode)) return fail(std::strerror(EISDIR), error);
  if (exists && !S_ISREG(info.st_mode)) {
    // A FIFO or a device the user named has no file to replace: write to it as it is.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) return fail(std::strerror(errno), error);
    ownsFd_ = true;
    return true;
  }
  // The folder may let anyone rename over the file; its own permissions decide.
  if (exists && !userMayWrite(target_)) return fail(std::strerror(EACCES), error);
  // A sticky folder may refuse the rename itself: say so now, not after mining.
  if (exists) {
    if (const std::string refused = refuseReplacingInFolder(target_, info.st_uid);
        !refused.empty()) {
      return fail(refused, error);
    }
  }
  std::string pattern = target_ + ".partial-XXXXXX";
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    // A missing folder is said as it is; otherwise what failed is the file
    // beside the output, in a folder the user may not have thought of.
    if (errno == ENOENT || errno == ENOTDIR) return fail(std::strerror(errno), error);
    return fail("cannot create a file in its folder " + folderOf(target_) + " (" +
                    std::strerror(errno) +
                    "); the output is written there first and then renamed into place",
                error);
  }
  ownsFd_ = true;
  temporary_ = pattern;
  removalSlot_ = console::removeOnEndingSignal(temporary_);
  // mkstemp makes the file private: give it the older file's owner and mode,
  // or those of a plain new file. The owner first, since a change of owner
  // can clear mode bits; a group the user is not in is left as it comes.
  mode_t mode = 0;
  if (exists) {
    if (fchown(fd_, info.st_uid, info.st_gid) != 0) {
      // Not allowed to give it away: keep our own, as a copy would.
    }
    // Never setuid or setgid: the new contents are not the program the
    // bits were given to.
    mode = info.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd_, mode) != 0) return fail(std::strerror(errno), error);
  return true;
}

bool OutputFile::openInPlace(const std::string& path, InPlace how, std::string& error) {
  discard();
  name_ = path;
  std::string reason;
  int code = 0;
  const int flags = O_CREAT | (how == InPlace::kTruncate ? O_TRUNC : O_APPEND);
  fd_ = openProgramFile(path, flags, reason, code);
  if (fd_ < 0) return fail(reason, error);
  ownsFd_ = true;
  return true;
}

bool OutputFile::write(std::string_view bytes) {
  if (fd_ < 0 || writeErrno_ != 0) return false;
  if (sized_) {
    writeErrno_ = EINVAL;  // the rest goes at offsets
    return false;
  }
  written_ += bytes.size();
  if (buffer_.size() + bytes.size() > kBufferBytes && !flush()) return false;
  if (bytes.size() >= kBufferBytes) {
    buffer_.assign(bytes);
    return flush();
  }
  buffer_.append(bytes);
  return true;
}

bool OutputFile::flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writeErrno_ = n < 0 ? errno : EIO;
      buffer_.clear();
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return true;
}

bool OutputFile::reserve(std::uint64_t bytes) {
  if (!positionable() || writeErrno_ != 0 || sized_) {
    if (writeErrno_ == 0) writeErrno_ = EINVAL;
    return false;
  }
  sized_ = true;
  reserved_ = bytes;
  if (!flush()) return false;
  constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  if (bytes > kLargest - written_) {
    writeErrno_ = EFBIG;
    return false;
  }
  if (bytes == 0) return true;
  // Blocks taken now: a disk without room for the whole output says so
  // before any of it is written. Where the file system cannot (EOPNOTSUPP),
  // the file is only made long enough, and a full disk shows at a write.
  int result = 0;
  do {
    result = fallocate(fd_, 0, static_cast<off_t>(written_), static_cast<off_t>(bytes));
  } while (result != 0 && errno == EINTR);
  if (result != 0 && (errno == EOPNOTSUPP || errno == ENOSYS)) {
    result = ftruncate(fd_, static_cast<off_t>(written_ + bytes));
  }
  if (result != 0) {
    writeErrno_ = errno;
    return false;
  }
  return true;
}

bool OutputFile::writeAt(std::uint64_t offset, std::string_view bytes) {
  if (!sized_ || writeErrno_.load(std::memory_order_relaxed) != 0) return false;
  const std::uint64_t end = written_ + reserved_;
  if (offset < written_ || offset > end || bytes.size() > end - offset) {
    int expected = 0;
    writeErrno_.compare_exchange_strong(expected, EINVAL);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int expected = 0;
      writeErrno_.compare_exchange_strong(expected, n < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  placed_.fetch_add(bytes.size(), std::memory_order_relaxed);
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (fd_ < 0) return fail("it is not open", error);
  if (writeErrno_ != 0) return fail(std::strerror(writeErrno_), error);
  // Written in place, the last bytes are what the gate holds back.
  if (temporary_.empty() && !passGate(error)) return false;
  // Bytes at offsets are written already; what write() gave was flushed by reserve().
  if (!sized_) flush();
  if (writeErrno_ != 0) return fail(std::strerror(writeErrno_), error);
  if (sized_ && placed_.load() != reserved_) {
    return fail("only " + std::to_string(placed_.load()) + " of the " + std::to_string(reserved_) +
                    " bytes counted for it were written",
                error);
  }
  if (!ownsFd_) {
    fd_ = -1;
    return true;
  }
  // A full disk often shows only here.
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0 && errno != EINTR) return fail(std::strerror(errno), error);
  if (!temporary_.empty()) {
    if (!passGate(error)) return false;
    // From here on the new file is the result (see commit in the header).
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
      return fail("cannot rename the new file over it in its folder " + folderOf(target_) + " (" +
                      std::strerror(errno) + ")",
                  error);
    }
    console::keepOnEndingSignal(removalSlot_);
    removalSlot_ = -1;
    temporary_.clear();
  }
  return true;
}

bool OutputFile::isTerminal() const { return fd_ >= 0 && isatty(fd_) != 0; }

void OutputFile::closeFile() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  ownsFd_ = false;
}

void OutputFile::discard() {
  closeFile();
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    console::keepOnEndingSignal(removalSlot_);
    removalSlot_ = -1;
  }
  temporary_.clear();
  buffer_.clear();
  writeErrno_ = 0;
  written_ = reserved_ = 0;
  sized_ = false;
  placed_ = 0;
}

}  // namespace apriori::data
