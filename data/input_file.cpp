/*
 * Reads an opened or borrowed descriptor in two ways: in order through bytes(), which moves the
 * descriptor's position, or by offset through readAt(), which does not. look() records kind, size
 * and modification time before the first read, and change() compares them with a fresh look
 * afterwards. The first bytes decide whether a decoder is put over the raw source; when the input
 * is not sized, they are kept in head_ and served again.
 */
#include "data/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace apriori::data::input {
namespace {

// The file systems whose files report a size that says nothing of their bytes.
constexpr long kProcMagic = 0x9fa0;
constexpr long kSysfsMagic = 0x62656572;

// When fstatfs fails the answer is false, so a regular file keeps the size that fstat gave.
bool pseudoFiles(int fd) {
  struct statfs info {};
  if (fstatfs(fd, &info) != 0) return false;
  return static_cast<long>(info.f_type) == kProcMagic ||
         static_cast<long>(info.f_type) == kSysfsMagic;
}

std::string sayBytes(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

constexpr const char* kStayAsItIs = "; give a file that stays as it is while it is read";

}  // namespace

// The file's bytes in order, after whatever was peeked at.
class InputFile::Raw : public ByteSource {
 public:
  explicit Raw(InputFile& file) : file_(&file) {}
  std::size_t read(std::span<char> to) override { return file_->readNext(to); }

 private:
  InputFile* file_;
};

InputFile::InputFile(int fd, bool owned) : fd_(fd), owned_(owned) {}

InputFile::~InputFile() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

std::unique_ptr<InputFile> InputFile::open(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<InputFile> file(new InputFile(fd, true));
  if (!file->look(error)) return nullptr;
  // The descriptor was opened just now and stands at 0, so offsets and in-order reads agree on
  // where the file starts.
  file->sized_ = file->regular_;
  return file;
}

std::unique_ptr<InputFile> InputFile::borrow(int fd, std::string& error) {
  std::unique_ptr<InputFile> file(new InputFile(fd, false));
  // Standard input may stand part way into a file: it is read as a stream
  // from where it stands, never by offset.
  if (!file->look(error)) return nullptr;
  return file;
}

bool InputFile::look(std::string& error) {
  struct stat info {};
  if (fstat(fd_, &info) != 0) {
    error = std::strerror(errno);
    return false;
  }
  regular_ = S_ISREG(info.st_mode) && !pseudoFiles(fd_);
  size_ = regular_ ? static_cast<std::uint64_t>(info.st_size) : 0;
  modified_ = info.st_mtim;
  return true;
}

std::size_t InputFile::readNext(std::span<char> to) {
  // Peeked bytes come first and without the hook, since they were read and counted before. With 6
  // bytes kept, a read of 4 gives 4 and the next gives 2, however much room it has.
  if (!head_.empty()) {
    const std::size_t n = std::min(to.size(), head_.size());
    std::memcpy(to.data(), head_.data(), n);
    head_.erase(0, n);
    return n;
  }
  if (hook_) hook_(rawRead_);
  for (;;) {
    const ssize_t n = ::read(fd_, to.data(), to.size());
    if (n > 0) {
      rawRead_ += static_cast<std::uint64_t>(n);
      return static_cast<std::size_t>(n);
    }
    if (n == 0) {
      // A read into no room also gives 0, which says nothing of the end.
      rawEnded_ = !to.empty();
      return 0;
    }
    if (errno != EINTR) throw std::system_error(errno, std::system_category());
  }
}

std::size_t InputFile::readAt(std::uint64_t offset, std::span<char> to) const {
  if (hook_) hook_(offset);
  std::size_t done = 0;
  // pread may give less than was asked. It leaves the descriptor's position alone, so threads do
  // not disturb one another or readNext().
  while (done < to.size()) {
    const ssize_t n =
        ::pread(fd_, to.data() + done, to.size() - done, static_cast<off_t>(offset + done));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      throw std::system_error(errno, std::system_category());
    }
  }
  return done;
}

Compression InputFile::compression() {
  if (peeked_) return compression_;
  char first[kMagicBytes];
  std::size_t got = 0;
  try {
    if (sized_) {
      // A file that can be read again is not consumed by the look.
      got = readAt(0, first);
    } else {
      // A pipe may hand over one byte at a time, so a short read is not yet the end.
      while (got < kMagicBytes) {
        const std::size_t n = readNext(std::span<char>(first).subspan(got));
        if (n == 0) break;
        got += n;
      }
    }
  } catch (const std::system_error&) {
    // Left for the reads of the bytes to meet again, where it is told with its line.
    if (sized_) got = 0;
  }
  // Counted as read already; served once more from head_.
  if (!sized_) head_.assign(first, got);
  peeked_ = true;
  compression_ = compressionOf({first, got});
  return compression_;
}

ByteSource& InputFile::bytes() {
  if (raw_ == nullptr) {
    // The peek must come before the first read through raw_, or a stream's opening bytes would be
    // gone when its kind is judged.
    const Compression kind = compression();
    raw_ = std::make_unique<Raw>(*this);
    decoded_ = decompressing(kind, *raw_);
  }
  return decoded_ != nullptr ? *decoded_ : *raw_;
}

std::string InputFile::change() const {
  if (!regular_) return {};
  struct stat now {};
  if (fstat(fd_, &now) != 0) {
    return std::string("cannot look at the file after reading it: ") + std::strerror(errno);
  }
  const auto sizeNow = static_cast<std::uint64_t>(now.st_size);
  if (sizeNow != size_) {
    return "the file changed while it was read (" + sayBytes(size_) + " when it was opened, " +
           sayBytes(sizeNow) + " after it was read)" + kStayAsItIs;
  }
  if (now.st_mtim.tv_sec != modified_.tv_sec || now.st_mtim.tv_nsec != modified_.tv_nsec) {
    return std::string(
               "the file was written to while it was read (its modification time "
               "changed)") +
           kStayAsItIs;
  }
  // Only a sized file read to its end must give size_ bytes: a borrowed one may start part way in,
  // and a reader may stop early. With size_ 100 and the end met after 80 bytes, this reports the
  // change even when size and time match again.
  if (sized_ && rawEnded_ && rawRead_ != size_) {
    return "the file changed while it was read (" + sayBytes(size_) + " when it was opened, " +
           sayBytes(rawRead_) + " read)" + kStayAsItIs;
  }
  return {};
}

std::string InputFile::endedAt(std::uint64_t at) const {
  return "the file ended after " + std::to_string(at) + " of its " + sayBytes(size_) +
         ": it changed while it was read" + kStayAsItIs;
}

}  // namespace apriori::data::input
