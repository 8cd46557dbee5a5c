/*
 * Opens a transaction file, fixes its size, and parses the byte range that falls to one process.
 * ShareFile::open must succeed before read, which works from the stored descriptor, path and size
 * and changes none of them. read passes the file through a FilePass to the number parser, then
 * looks for file faults before it uses the parser's result. readShare joins both steps, and
 * renumberLine shifts a line number counted within a share to its place in the whole file.
 */
#include "distributed/share_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <system_error>

#include "data/file_kind.h"
#include "data/formats/numbers_format.h"
#include "distributed/file_pass.h"

namespace apriori::distributed {

ShareFile::~ShareFile() {
  if (fd_ >= 0) close(fd_);
}

bool ShareFile::open(const std::string& path, std::string& error) {
  path_ = path;
  if (const std::string refused = data::describeNonRegular(path); !refused.empty()) {
    error = refused;
    return false;
  }
  // Stored in fd_ at once, so that the destructor closes it even when fstat fails below.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd_ < 0 || fstat(fd_, &info) != 0) {
    error = path + ": cannot open the file: " + std::strerror(errno);
    return false;
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
  if (size_ == 0) {
    // Files of /proc and /sys say 0 bytes and still have content; split by
    // that size, every share would be empty and the run would mine nothing.
    char first = 0;
    std::size_t got = 0;
    try {
      // One byte settles it: a file that is really empty gives got 0 and is accepted with size_ 0.
      got = readAt(fd_, 0, std::span<char>(&first, 1));
    } catch (const std::system_error& failure) {
      error = path + ": cannot read the file: " + failure.code().message();
      return false;
    }
    if (got > 0) {
      error = path +
              ": the system reports a size of 0 bytes for a file that has content (as for files "
              "of /proc and /sys); the processes share a file out by its size: copy it to a "
              "regular file first";
      return false;
    }
  }
  return true;
}

ShareLoad ShareFile::read(int rank, int processes, std::size_t chunk) const {
  ShareLoad load;
  // Set until the checks of the file have passed, so each early return below reports a file fault.
  load.fileFault = true;
  FilePass pass(fd_, size_, nominalShare(size_, rank, processes), rank + 1 == processes, chunk);
  std::istream in(&pass);
  // The same strict rule for numbers as apriori-mine's; only the first share
  // may start with a byte order mark.
  data::formats::NumberRows parsed = data::formats::readNumberRows(in, path_, rank == 0);
  pass.finish();
  // File faults come before parsed.error, since a file cut short can make the parser blame a line
  // that was fine.
  if (pass.readError() != 0) {
    load.error = path_ + ": cannot read the file: " + std::strerror(pass.readError());
    return load;
  }
  if (pass.endedEarly()) {
    load.error = path_ + ": the file ended after " + std::to_string(pass.bytesRead()) + " of the " +
                 std::to_string(size_) +
                 " bytes the processes agreed on: it changed during the run; give a file that "
                 "stays as it is until the run ends";
    return load;
  }
  struct stat info {};
  if (fstat(fd_, &info) != 0) {
    load.error = path_ + ": cannot read the file: " + std::strerror(errno);
    return load;
  }
  if (static_cast<std::uint64_t>(info.st_size) != size_) {
    load.error = path_ + ": the file changed during the run (" + std::to_string(size_) +
                 " bytes when the processes agreed on its size, " + std::to_string(info.st_size) +
                 " bytes after they read it); give a file that stays as it is until the run ends";
    return load;
  }
  load.fileFault = false;
  load.range = pass.range();
  load.checksum = pass.checksum();
  if (parsed.error.empty()) {
    // The items are still the file's numbers: 1 + the largest bounds them.
    int largest = -1;
    for (int item : parsed.list.items) largest = std::max(largest, item);
    // Items 3 and 7 give 8; with no items largest stays -1 and numItems is 0.
    parsed.list.numItems = largest + 1;
    load.list = std::move(parsed.list);
  } else {
    // A bad line leaves fileFault false and list empty, with range and checksum still set for the
    // caller.
    load.error = std::move(parsed.error);
  }
  return load;
}

ShareLoad readShare(const std::string& path, int rank, int processes, std::size_t chunk) {
  ShareFile file;
  ShareLoad load;
  load.fileFault = true;
  if (!file.open(path, load.error)) return load;
  return file.read(rank, processes, chunk);
}

// With name "a.txt" and 100 lines before, "a.txt:12: bad" becomes "a.txt:112: bad".
std::string renumberLine(const std::string& error, const std::string& name,
                         std::int64_t linesBefore) {
  // The reader writes "NAME:LINE: ..."; "NAME: line LINE" is taken as well.
  std::size_t at = name.size();
  if (error.compare(0, at, name) != 0 || at >= error.size()) return error;
  if (error.compare(at, 7, ": line ") == 0) {
    at += 7;
  } else if (error[at] == ':') {
    ++at;
  } else {
    return error;
  }
  std::size_t end = at;
  std::int64_t line = 0;
  // At most 18 digits are read, which keeps line within 64 bits.
  while (end < error.size() && end - at < 18 && error[end] >= '0' && error[end] <= '9') {
    line = line * 10 + (error[end] - '0');
    ++end;
  }
  if (end == at) return error;
  return error.substr(0, at) + std::to_string(line + linesBefore) + error.substr(end);
}

}  // namespace apriori::distributed
