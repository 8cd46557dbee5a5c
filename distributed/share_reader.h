// One process's share of a transaction file: the lines in its byte range
// (see byte_range.h), read through the shared reader of the format, so that
// the process never holds more of the file than its own share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/transaction_list.h"
#include "distributed/byte_range.h"

namespace distributed {

struct ShareLoad {
  std::optional<TransactionList> list;  // empty when the share could not be read
  std::string error;                    // why, naming the file (line within the share)
  ByteRange range;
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
  // regular file or cannot be opened.
  bool open(const std::string& path, std::string& error);
  std::uint64_t size() const { return size_; }
  // Share `rank` of `processes`, as the file is `size` bytes long.
  ShareLoad read(int rank, int processes) const;

 private:
  int fd_ = -1;
  std::string path_;
  std::uint64_t size_ = 0;
};

// Opens the file at `path` and reads share `rank` of `processes`.
ShareLoad readShare(const std::string& path, int rank, int processes);

// `error` from the reader of a share that starts after `linesBefore` lines
// of the whole file, with its line number ("NAME:LINE: ...") counted in the
// whole file. Messages without a line number are returned unchanged.
std::string renumberLine(const std::string& error, const std::string& name,
                         std::int64_t linesBefore);

}  // namespace distributed
