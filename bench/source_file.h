// The transaction file as the file system sees it. The benchmark reads the
// file again for every thread count, so it must be a regular file (a pipe
// would be empty the second time, and a device such as /dev/zero never ends),
// and it must stay the same file from the serial run to the last parallel
// run, or the rows would compare different data with one baseline.
#pragma once

#include <sys/stat.h>

#include <string>

namespace apriori::bench {

// What identifies one version of a file: device, inode, size and
// modification time.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  bool operator==(const FileIdentity& other) const;
};

enum class SourceState { kMissing, kNotRegular, kRegular };

// Looks at `path` without opening it (opening a FIFO would wait for a
// writer); fills `identity` when it is a regular file. For kMissing, `error`
// is why the path could not be looked at (ENOENT when nothing is there).
SourceState inspectSource(const std::string& path, FileIdentity& identity, int& error);

}  // namespace apriori::bench
