#include "data/output_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "data/file_kind.h"

namespace {

// As the kernel: a chain of more links than this is a loop.
constexpr int kMaxLinks = 40;

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string describeMode(mode_t mode) {
  if (S_ISDIR(mode)) return describeFileKind(FileKind::kFolder);
  if (S_ISFIFO(mode)) return describeFileKind(FileKind::kFifo);
  if (S_ISCHR(mode)) return describeFileKind(FileKind::kCharacterDevice);
  if (S_ISBLK(mode)) return describeFileKind(FileKind::kBlockDevice);
  if (S_ISSOCK(mode)) return describeFileKind(FileKind::kSocket);
  return describeFileKind(FileKind::kOther);
}

std::string refusalOf(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) {
    return "it is a symbolic link, and this program never writes its own files through one; "
           "remove the link or work in another folder";
  }
  if (S_ISREG(info.st_mode)) return {};
  return "it is " + describeMode(info.st_mode) +
         ", not a regular file; remove it or work in another folder";
}

}  // namespace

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

std::string refuseAsProgramFile(const std::string& path, int& errorNumber) {
  errorNumber = 0;
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};  // not there yet: it is made (or its folder is missing)
    errorNumber = errno;
    return std::strerror(errorNumber);
  }
  return refusalOf(info);
}

int openProgramFile(const std::string& path, int flags, std::string& reason, int& errorNumber) {
  // Looked at first, so that a device is never even opened (opening some has effects).
  reason = refuseAsProgramFile(path, errorNumber);
  if (!reason.empty()) return -1;
  // A link or FIFO put there since is still never followed nor waited on.
  const int fd = ::open(path.c_str(), flags | O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    errorNumber = errno;
    struct stat info;
    reason = lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)
                 ? refusalOf(info)
                 : std::string(std::strerror(errorNumber));
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    errorNumber = errno;
    reason = std::strerror(errorNumber);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    reason = refusalOf(info);
    ::close(fd);
    return -1;
  }
  // A regular file: writes may block as usual (a full pipe is not possible here).
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool userMayWrite(const std::string& path) {
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}
