/*
 * Hands the bytes of a path or of standard input to a callback, chunk by chunk, and reports
 * trouble as a returned message. Control goes from feedFile either to feedStandardInput for "-" or
 * through a look at the path, an open and a second look at the descriptor; both ways end in the
 * read loop of feedAll. An empty result means that the end was reached or that the callback
 * stopped, so a caller that must tell these apart has to remember its own refusal.
 */
#include "results/read/file_feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "data/file_kind.h"

namespace apriori::results {

namespace {

constexpr std::size_t kReadChunk = std::size_t{1} << 20;

std::string refusal(const std::string& path, data::FileKind kind, std::string_view what) {
  if (kind == data::FileKind::kFolder) return path + ": is a folder, not " + std::string(what);
  return path + ": is " + data::describeFileKind(kind) + ", not " + std::string(what) +
         "; give a regular file";
}

// Owns one descriptor and closes it on each return after the open; copying is deleted because two
// owners would close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads `fd` to its end (or until `feed` refuses), naming `name` in an error.
std::string feedAll(int fd, const std::string& name,
                    const std::function<bool(std::string_view chunk)>& feed) {
  std::vector<char> buffer(kReadChunk);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      // A signal interrupted the read before any byte arrived, so it is tried again.
      if (errno == EINTR) continue;
      return name + ": cannot read the file: " + std::strerror(errno);
    }
    if (got == 0) return {};
    // The view points into the reused buffer, so its bytes last only until the next read.
    if (!feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return {};
  }
}

// Standard input, left open: a file, a pipe or a socket, or a terminal to
// type at; any other device is refused as a path naming it would be.
std::string feedStandardInput(std::string_view what,
                              const std::function<bool(std::string_view chunk)>& feed) {
  const std::string name = "standard input";
  struct stat info {};
  if (::fstat(STDIN_FILENO, &info) != 0) {
    return name + ": cannot read the file: " + std::strerror(errno);
  }
  const data::FileKind kind = data::fileKindOfMode(info.st_mode);
  const bool terminal = kind == data::FileKind::kCharacterDevice && ::isatty(STDIN_FILENO) == 1;
  if (kind != data::FileKind::kRegular && kind != data::FileKind::kFifo &&
      kind != data::FileKind::kSocket && !terminal) {
    return refusal(name, kind, what);
  }
  return feedAll(STDIN_FILENO, name, feed);
}

}  // namespace

std::string feedFile(const std::string& path, std::string_view what,
                     const std::function<bool(std::string_view chunk)>& feed) {
  if (path == "-") return feedStandardInput(what, feed);
  // Looked at before opening: opening some devices does something.
  const data::FileKind kind = data::fileKind(path);
  // A missing path goes on to the open, whose errno then words the message.
  if (kind != data::FileKind::kRegular && kind != data::FileKind::kFifo &&
      kind != data::FileKind::kMissing) {
    return refusal(path, kind, what);
  }
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return path + ": cannot open the file: " + std::strerror(errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    return path + ": cannot read the file: " + std::strerror(errno);
  }
  // The path may name something else by now, so the kind is taken again from the open descriptor
  // itself.
  const data::FileKind opened = data::fileKindOfMode(info.st_mode);
  if (opened != data::FileKind::kRegular && opened != data::FileKind::kFifo) {
    return refusal(path, opened, what);
  }
  return feedAll(file.get(), path, feed);
}

}  // namespace apriori::results
