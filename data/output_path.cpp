/*
 * Settles whether and how a path may be written, by asking the file system about it and putting
 * refusals into words. An empty string means no objection, and the words otherwise come mostly
 * from one shared classifier of file types. Opening a program's own file runs that check on the
 * name before the open and again on the descriptor after it. Nothing is remembered between calls,
 * so an answer holds only for the moment it was asked.
 */
#include "data/output_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "data/file_kind.h"

namespace apriori::data {

namespace {

// As the kernel: a chain of more links than this is a loop.
constexpr int kMaxLinks = 40;

// Keeps the trailing slash, so a name can be appended directly: "a/b" gives "a/", "/x" gives "/",
// and "b" gives an empty string.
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
  // A chain of 40 links still resolves, because the last pass only has to find that the name
  // reached is no link; a 41st link ends in ELOOP.
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat info;
    // Any lstat failure ends the walk as a success, which is how a name that does not exist yet is
    // returned.
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      resolved = path;
      return true;
    }
    // st_size is normally the target's length, but some links, such as many under /proc, report 0
    // and get 256 bytes instead.
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return false;
    target.resize(static_cast<std::size_t>(length));
    // A relative target counts from the link's own folder: "out/latest" pointing to "run1.csv"
    // becomes "out/run1.csv". An absolute target replaces the whole path.
    path = !target.empty() && target[0] == '/' ? target : directoryOf(path) + target;
  }
  errno = ELOOP;
  return false;
}

std::string refuseAsProgramFile(const std::string& path, int& errorNumber) {
  errorNumber = 0;
  struct stat info;
  // lstat looks at the link itself; stat would report a dangling link as ENOENT and let it pass as
  // a file not there yet.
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
    // Saved before the lstat below, which may overwrite errno.
    errorNumber = errno;
    struct stat info;
    // O_NOFOLLOW fails on a link with ELOOP, and O_NONBLOCK fails on a FIFO without a reader with
    // ENXIO. Looking again replaces those bare system messages with the refusal for that file
    // type.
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
  // A FIFO that already has a reader opens without error, so the type is taken from the
  // descriptor, which can no longer change to another file as the name can.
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
  // AT_EACCESS tests the effective user and group; by default the real ones would be tested.
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

std::string folderOf(const std::string& path) {
  // "a/b//c" gives "a/b", "/x" keeps its single slash, and "x" becomes ".".
  std::string folder = directoryOf(path);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.empty() ? "." : folder;
}

namespace {

// The effective capability `bit` (linux/capability.h numbers), from
// /proc/self/status; root's when that cannot be read.
bool hasCapability(int bit) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("CapEff:", 0) != 0) continue;
    unsigned long long bits = 0;
    std::istringstream(line.substr(7)) >> std::hex >> bits;
    // The shift binds before the mask: for bit 3, a value of 8 gives 1 and a value of 4 gives 0.
    return (bits >> bit & 1) != 0;
  }
  return geteuid() == 0;
}

constexpr int kCapFowner = 3;

}  // namespace

std::string refuseReplacingInFolder(const std::string& path, uid_t fileOwner) {
  const std::string folder = folderOf(path);
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || (info.st_mode & S_ISVTX) == 0) return {};
  const uid_t user = geteuid();
  // The capability is looked up last, so /proc is read only when neither ownership test settles
  // it.
  if (fileOwner == user || info.st_uid == user || hasCapability(kCapFowner)) return {};
  return "its folder " + folder + " is sticky and the file is another user's, so only they may " +
         "replace it there (" + std::strerror(EPERM) +
         "); the output is written beside the file and then renamed over it";
}

bool isSameRegularFile(const std::string& output, const std::string& input) {
  if (output.empty() || output == "-") return false;
  struct stat out {
  }, in{};
  if (stat(output.c_str(), &out) != 0 || !S_ISREG(out.st_mode)) return false;
  const int read = input == "-" ? fstat(STDIN_FILENO, &in) : stat(input.c_str(), &in);
  // Inode numbers repeat across file systems, so the device must match too.
  return read == 0 && S_ISREG(in.st_mode) && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

}  // namespace apriori::data
