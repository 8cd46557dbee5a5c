// What a path names, so that the readers can refuse what is not a file of
// transactions before they open it: a device such as /dev/zero never ends,
// and opening a FIFO waits for a writer.
#pragma once

#include <string>

namespace apriori::data {

enum class FileKind {
  kRegular,
  kMissing,  // nothing there, or it cannot be looked at; opening it tells why
  kFolder,
  kFifo,
  kCharacterDevice,
  kBlockDevice,
  kSocket,
  kOther,
};

// Follows symbolic links, as opening the path does.
FileKind fileKind(const std::string& path);
// The kind that a stat's st_mode names (for a file already open: fstat).
FileKind fileKindOfMode(unsigned mode);

// "a folder", "a character device", ...; empty for kRegular and kMissing.
std::string describeFileKind(FileKind kind);

// The one line that refuses a path that is there but is not a regular file,
// e.g. "/dev/zero: cannot read transactions from a character device; give a
// regular file". Empty for a regular file and for a path that is not there
// (opening it then reports that as before).
std::string describeNonRegular(const std::string& path);

}  // namespace apriori::data
