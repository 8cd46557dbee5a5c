// One process's share of a transaction file: the lines in its byte range
// (see byte_range.h), parsed by the shared reader of the format, so that the
// process never holds more of the file than its own share. The process reads
// the whole file once, in order, and checksums every byte: the processes
// compare their checksums, so that a copy per node that differs, or a file
// changed during the run, stops the run instead of mixing two files. The
// share is parsed from the very bytes that were checksummed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "data/transaction_list.h"
#include "distributed/byte_range.h"

namespace apriori::distributed {

struct ShareLoad {
  std::optional<data::TransactionList> list;  // empty when the share could not be read
  std::string error;                          // why, naming the file (line within the share)
  // The error is about the file itself (unreadable, shorter than agreed,
  // changed during the run), not about what its lines say.
  bool fileFault = false;
  ByteRange range;
  std::uint64_t checksum = 0;  // of every byte of the file, as this process read them
};

// An open transaction file and its size, which every process must see alike
// before it computes its share.
class ShareFile {
 public:
  ShareFile() = default;
  ShareFile(const ShareFile&) = delete;
  ShareFile& operator=(const ShareFile&) = delete;
  ~ShareFile();

  // False, with one line in `error` naming the path, when it is not a
  // regular file, cannot be opened, or reports a size of 0 while it has
  // content (files of /proc and /sys), which no split by size can share out.
  bool open(const std::string& path, std::string& error);
  std::uint64_t size() const { return size_; }
  int descriptor() const { return fd_; }
  // Share `rank` of `processes`, as the file is size() bytes long: reads
  // the file from its start to size(), `chunk` bytes at a time. A file that
  // ends early or whose size changed by the end of the read is a fileFault.
  ShareLoad read(int rank, int processes, std::size_t chunk = std::size_t{1} << 20) const;

 private:
  int fd_ = -1;
  std::string path_;
  std::uint64_t size_ = 0;
};

// Opens the file at `path` and reads share `rank` of `processes`.
ShareLoad readShare(const std::string& path, int rank, int processes,
                    std::size_t chunk = std::size_t{1} << 20);

// `error` from the reader of a share that starts after `linesBefore` lines
// of the whole file, with its line number ("NAME:LINE: ...") counted in the
// whole file. Messages without a line number are returned unchanged.
std::string renumberLine(const std::string& error, const std::string& name,
                         std::int64_t linesBefore);

}  // namespace apriori::distributed
