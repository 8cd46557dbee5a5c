/*
 * Takes a file's identity from a single stat call, so that two looks at a path can be compared for
 * a change in between.
 */
#include "bench/source_file.h"

#include <cerrno>

namespace apriori::bench {

bool FileIdentity::operator==(const FileIdentity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

SourceState inspectSource(const std::string& path, FileIdentity& identity, int& error) {
  struct stat info {};
  error = 0;
  // stat follows symbolic links, so a link to a regular file is accepted and the identity is its
  // target's.
  if (::stat(path.c_str(), &info) != 0) {
    error = errno;
    return SourceState::kMissing;
  }
  if (!S_ISREG(info.st_mode)) return SourceState::kNotRegular;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.size = info.st_size;
  identity.modified = info.st_mtim;
  return SourceState::kRegular;
}

}  // namespace apriori::bench
