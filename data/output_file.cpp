#include "data/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 18;
// As the kernel: a chain of more links than this is a loop.
constexpr int kMaxLinks = 40;

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

// Follows symbolic links from `path` to the name that is not one (it may not
// exist yet). False with errno set on a loop or an unreadable link.
bool resolveLinks(std::string path, std::string& resolved) {
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      resolved = path;
      return true;
    }
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return false;
    target.resize(static_cast<std::size_t>(length));
    path = !target.empty() && target[0] == '/' ? target : directoryOf(path) + target;
  }
  errno = ELOOP;
  return false;
}

bool isWritable(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const int mode = flags & O_ACCMODE;
  if (mode == O_WRONLY || mode == O_RDWR) return true;
  errno = EBADF;
  return false;
}

// The temporary file of the output being written, removed when a signal ends
// the program (Ctrl-C, kill, a closed terminal) so that none is left behind.
// One at a time: the programs write one output.
char pendingTemporary[PATH_MAX + 1];
volatile std::sig_atomic_t pendingSet = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removePendingAndEnd(int number) {
  if (pendingSet != 0) ::unlink(pendingTemporary);
  // Then end as the signal would have: the caller sees the same status.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(number, &fallback, nullptr);
  raise(number);
}

void trackTemporary(const std::string& path) {
  pendingSet = 0;
  if (path.size() > PATH_MAX) return;
  std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
  pendingSet = 1;
  for (int number : kEndingSignals) {
    struct sigaction current {};
    sigaction(number, nullptr, &current);
    // A signal the program ignores (nohup) or handles itself stays as it is.
    if (current.sa_handler != SIG_DFL) continue;
    struct sigaction handler {};
    handler.sa_handler = removePendingAndEnd;
    sigemptyset(&handler.sa_mask);
    sigaction(number, &handler, nullptr);
  }
}

void untrackTemporary() { pendingSet = 0; }

}  // namespace

bool OutputFile::openDescriptor(int fd, const std::string& name, std::string& error) {
  discard();
  name_ = name;
  if (!isWritable(fd)) {
    error = "cannot write " + name + ": " + std::strerror(errno);
    return false;
  }
  fd_ = fd;
  ownsFd_ = false;
  return true;
}

bool OutputFile::open(const std::string& path, std::string& error) {
  if (path.empty() || path == "-") return openDescriptor(STDOUT_FILENO, "standard output", error);
  discard();
  name_ = path;
  const auto failed = [&](int code) {
    error = "cannot write " + path + ": " + std::strerror(code);
    discard();
    return false;
  };
  if (!resolveLinks(path, target_)) return failed(errno);
  struct stat info;
  const bool exists = stat(target_.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) return failed(errno);
  if (exists && S_ISDIR(info.st_mode)) return failed(EISDIR);
  if (exists && !S_ISREG(info.st_mode)) {
    // A FIFO or a device has no file to replace: write to it as it is.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) return failed(errno);
    ownsFd_ = true;
    return true;
  }
  std::string pattern = target_ + ".partial-XXXXXX";
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) return failed(errno);
  ownsFd_ = true;
  temporary_ = pattern;
  trackTemporary(temporary_);
  // mkstemp makes the file private: give it the older file's owner and mode,
  // or those of a plain new file. The owner first, since a change of owner
  // can clear mode bits; a group the user is not in is left as it comes.
  mode_t mode = 0;
  if (exists) {
    if (fchown(fd_, info.st_uid, info.st_gid) != 0) {
      // Not allowed to give it away: keep our own, as a copy would.
    }
    mode = info.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd_, mode) != 0) return failed(errno);
  return true;
}

bool OutputFile::write(std::string_view bytes) {
  if (fd_ < 0 || writeErrno_ != 0) return false;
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

bool OutputFile::commit(std::string& error) {
  if (fd_ < 0) {
    error =
        "cannot write " + (name_.empty() ? std::string("the output") : name_) + ": it is not open";
    return false;
  }
  const auto failed = [&](int code) {
    error = "cannot write " + name_ + ": " + std::strerror(code);
    discard();
    return false;
  };
  if (writeErrno_ == 0) flush();
  if (writeErrno_ != 0) return failed(writeErrno_);
  if (!ownsFd_) {
    fd_ = -1;
    return true;
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0 && errno != EINTR) return failed(errno);
  if (!temporary_.empty()) {
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return failed(errno);
    untrackTemporary();
    temporary_.clear();
  }
  return true;
}

void OutputFile::closeFile() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  ownsFd_ = false;
}

void OutputFile::discard() {
  closeFile();
  if (!temporary_.empty()) {
    untrackTemporary();
    ::unlink(temporary_.c_str());
  }
  temporary_.clear();
  buffer_.clear();
  writeErrno_ = 0;
}
