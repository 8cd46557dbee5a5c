// Reading itemset files (results/itemset_file.h): one pass over the bytes in
// chunks, each complete line parsed as it comes (results/itemset_lines.h)
// and filed packed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <new>
#include <stdexcept>
#include <vector>

#include "data/file_kind.h"
#include "results/itemset_file.h"
#include "results/itemset_lines.h"

namespace {

constexpr std::size_t kReadChunk = std::size_t{1} << 20;

// Runs `feedAll` (which feeds the reader its bytes) and turns memory running
// out or a full table into a message naming the file.
template <class FeedAll>
ItemsetFileRead readWith(const std::string& name, ReportedItemsets& out, FeedAll&& feedAll) {
  // Declared outside the try block because it must outlive the feeding: a line cut by the end of
  // one chunk waits in the reader until the next chunk brings the rest.
  ItemsetLines reader(name, out);
  try {
    std::string error;
    // A message set by the feeder, such as a read error, wins. An empty one means the reader
    // refused a line, and its own message names that line.
    if (!feedAll(reader, error)) return {false, error.empty() ? reader.error() : error};
    // Needed for a last line without a line end: a file ending in "1 3 (20)" would otherwise lose
    // that itemset.
    if (!reader.finish()) return {false, reader.error()};
  } catch (const std::bad_alloc&) {
    return {false, name + ": not enough memory to hold its itemsets (" +
                       showCount(out.reported(), "itemset") + " read)"};
  } catch (const std::length_error&) {
    return {false, name + ": more itemsets of one size than can be checked (" +
                       showCount(out.reported(), "itemset") + " read)"};
  }
  return {};
}

std::string refusal(const std::string& path, FileKind kind) {
  if (kind == FileKind::kFolder) return path + ": is a folder, not an itemset file";
  return path + ": is " + describeFileKind(kind) + ", not an itemset file; give a regular file";
}

// The mask drops the permission bits, so a mode of octal 100644 compares equal to S_IFREG.
FileKind kindOf(const struct stat& info) {
  switch (info.st_mode & S_IFMT) {
    case S_IFREG:
      return FileKind::kRegular;
    case S_IFIFO:
      return FileKind::kFifo;
    case S_IFDIR:
      return FileKind::kFolder;
    case S_IFCHR:
      return FileKind::kCharacterDevice;
    case S_IFBLK:
      return FileKind::kBlockDevice;
    case S_IFSOCK:
      return FileKind::kSocket;
    default:
      return FileKind::kOther;
  }
}

// Owns the descriptor, so every return path closes it. A copy would close the same number twice,
// perhaps after it was reused for another file. A negative value, from a failed open, is left
// alone.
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

}  // namespace

ItemsetFileRead parseItemsets(std::string_view text, const std::string& name,
                              ReportedItemsets& out) {
  return readWith(name, out, [&](ItemsetLines& reader, std::string&) { return reader.feed(text); });
}

ItemsetFileRead readItemsets(std::istream& in, const std::string& name, ReportedItemsets& out,
                             std::size_t chunk) {
  return readWith(name, out, [&](ItemsetLines& reader, std::string& error) {
    // At least one byte, since reads of zero bytes would never reach the end of the stream.
    std::vector<char> buffer(std::max<std::size_t>(chunk, 1));
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      // The last read usually comes up short and fails the stream, yet its bytes count: 10 bytes
      // in chunks of 4 arrive as 4, 4 and 2.
      const auto got = static_cast<std::size_t>(in.gcount());
      if (got > 0 && !reader.feed(std::string_view(buffer.data(), got))) return false;
    }
    // Only bad() means an error here, as a normal end of input sets the fail bit too.
    if (in.bad()) {
      error = name + ": cannot read the file";
      return false;
    }
    return true;
  });
}

ItemsetFileRead readItemsetFile(const std::string& path, ReportedItemsets& out) {
  // Looked at before opening: opening some devices does something.
  const FileKind kind = fileKind(path);
  // A missing file passes, so that the open below fails and reports the system's reason.
  if (kind != FileKind::kRegular && kind != FileKind::kFifo && kind != FileKind::kMissing) {
    return {false, refusal(path, kind)};
  }
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return {false, path + ": cannot open the file: " + std::strerror(errno)};
  struct stat info {};
  // The path may name something else by now, so the check is repeated on what was really opened.
  if (::fstat(file.get(), &info) != 0) {
    return {false, path + ": cannot read the file: " + std::strerror(errno)};
  }
  const FileKind opened = kindOf(info);
  if (opened != FileKind::kRegular && opened != FileKind::kFifo) {
    return {false, refusal(path, opened)};
  }
  return readWith(path, out, [&](ItemsetLines& reader, std::string& error) {
    std::vector<char> buffer(kReadChunk);
    for (;;) {
      const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
      if (got < 0) {
        // A signal interrupted the call before any byte was read, so trying again loses nothing.
        if (errno == EINTR) continue;
        error = path + ": cannot read the file: " + std::strerror(errno);
        return false;
      }
      // Only zero is the end; a pipe often returns less than a full buffer.
      if (got == 0) return true;
      if (!reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
        return false;
      }
    }
  });
}
