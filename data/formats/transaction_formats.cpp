/*
 * Turns a path, a stream, ready blocks or bytes in memory into LineBlocks and passes them to
 * readBlocks, where all entry points meet. loadTransactions first refuses inputs of an unsuitable
 * kind, then reads through readFd. readBlocks checks the options, runs the reader of the chosen
 * format and returns either the rows with their labels or an error alone.
 */
#include "data/formats/transaction_formats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "data/file_kind.h"
#include "data/formats/messages.h"
#include "data/formats/numbers_format.h"
#include "data/formats/numbers_presence.h"
#include "data/formats/readers.h"
#include "data/formats/reading.h"

namespace formats {
namespace {

LoadedTransactions failure(std::string error) {
  LoadedTransactions loaded;
  loaded.error = std::move(error);
  return loaded;
}

LoadedTransactions readBlocks(LineBlocks& blocks, const std::string& name,
                              const FormatOptions& options, std::uint64_t bytesHint) {
  // Checked before any block is read, so bad options are reported whatever the input holds.
  if (std::string refused = checkOptions(options); !refused.empty()) return failure(refused);
  try {
    LoadedTransactions loaded;
    switch (options.format) {
      case Format::numbers: {
        detail::NumberPresence presence;
        NumberRows rows =
            detail::readNumberRows(blocks, name, options.separator, bytesHint, presence);
        if (!rows.error.empty()) return failure(std::move(rows.error));
        // Must come before the move below, which takes the rows out of rows.list.
        loaded.labels = detail::compactNumbers(rows.list, presence);
        loaded.list = std::move(rows.list);
        break;
      }
      case Format::names:
        loaded = detail::readNames(blocks, name, options, bytesHint);
        break;
      case Format::onehot:
        loaded = detail::readOnehot(blocks, name, options);
        break;
      case Format::tidItem:
        loaded = detail::readTidItem(blocks, name, options);
        break;
    }
    // A new object carries the error, so rows and labels read before the failure are dropped.
    if (!loaded.ok()) return failure(std::move(loaded.error));
    return loaded;
  } catch (const std::bad_alloc&) {
    return failure(detail::outOfMemory(name));
  }
}

// Empty when standard input can be read: a device other than a terminal
// never ends, and a folder cannot be read.
std::string refuseStandardInput() {
  struct stat info {};
  if (fstat(STDIN_FILENO, &info) != 0) return "standard input: cannot read: it is closed";
  // A terminal is a character device too, and isatty lets it through; /dev/null is one that is not
  // a terminal, so it is refused.
  if ((S_ISCHR(info.st_mode) && isatty(STDIN_FILENO) == 0) || S_ISBLK(info.st_mode)) {
    return "standard input: cannot read transactions from a device; give a file or a pipe";
  }
  if (S_ISDIR(info.st_mode)) return "standard input: cannot read transactions from a folder";
  return {};
}

// Closes the file on every path out.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    // A failed open leaves -1 here, and there is nothing to close.
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

LoadedTransactions readFd(int fd, const std::string& name, const FormatOptions& options) {
  struct stat info {};
  // Only a regular file has a size known beforehand; a pipe, a terminal or a failed fstat gives
  // the hint 0, and reading goes on.
  const std::uint64_t bytes =
      fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
  // The source and the blocks are built outside the try in readBlocks, so running out of memory
  // there is caught here.
  try {
    FdSource source(fd);
    LineBlocks blocks(source);
    return readBlocks(blocks, name, options, bytes);
  } catch (const std::bad_alloc&) {
    return failure(detail::outOfMemory(name));
  }
}

}  // namespace

LoadedTransactions loadTransactions(const std::string& path, const FormatOptions& options) {
  if (path == "-") {
    if (std::string refused = refuseStandardInput(); !refused.empty()) return failure(refused);
    // Standard input is not wrapped in OpenFile, so it stays open after the read.
    return readFd(STDIN_FILENO, "standard input", options);
  }
  // A FIFO is read once, which is all this needs; a device never ends.
  const FileKind kind = fileKind(path);
  // A missing file passes, so that open below fails and its errno gives the reason.
  if (kind != FileKind::kRegular && kind != FileKind::kMissing && kind != FileKind::kFifo) {
    return failure(showName(describeNonRegular(path)));
  }
  const OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd() < 0) {
    return failure(showName(path) + ": cannot open the file: " + std::strerror(errno));
  }
  // The result is complete before the destructor of file closes the descriptor.
  return readFd(file.fd(), path, options);
}

LoadedTransactions readTransactions(std::istream& in, const std::string& name,
                                    const FormatOptions& options) {
  try {
    StreamSource source(in);
    LineBlocks blocks(source);
    // A stream's length is not known here, hence the hint 0.
    return readBlocks(blocks, name, options, 0);
  } catch (const std::bad_alloc&) {
    return failure(detail::outOfMemory(name));
  }
}

LoadedTransactions readTransactions(LineBlocks& blocks, const std::string& name,
                                    const FormatOptions& options) {
  return readBlocks(blocks, name, options, 0);
}

LoadedTransactions parseTransactions(std::string_view bytes, const std::string& name,
                                     const FormatOptions& options) {
  LineBlocks blocks(bytes);
  return readBlocks(blocks, name, options, bytes.size());
}

}  // namespace formats
