/*
 * Sorts a path by the mode that stat() reports and words the refusal of whatever exists but is not
 * a regular file.
 */
#include "data/file_kind.h"

#include <sys/stat.h>

namespace apriori::data {

FileKind fileKind(const std::string& path) {
  struct stat info {};
  // Any failure counts as missing, also a folder on the way that may not be searched.
  if (::stat(path.c_str(), &info) != 0) return FileKind::kMissing;
  return fileKindOfMode(info.st_mode);
}

FileKind fileKindOfMode(unsigned mode) {
  // S_IFMT masks off the permission bits, so regular files with permissions 0644 and 0600 reach
  // the same case.
  switch (mode & S_IFMT) {
    case S_IFREG:
      return FileKind::kRegular;
    case S_IFDIR:
      return FileKind::kFolder;
    case S_IFIFO:
      return FileKind::kFifo;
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

std::string describeFileKind(FileKind kind) {
  switch (kind) {
    case FileKind::kRegular:
    case FileKind::kMissing:
      return {};
    case FileKind::kFolder:
      return "a folder";
    case FileKind::kFifo:
      return "a FIFO (named pipe)";
    case FileKind::kCharacterDevice:
      return "a character device";
    case FileKind::kBlockDevice:
      return "a block device";
    case FileKind::kSocket:
      return "a socket";
    case FileKind::kOther:
      break;
  }
  return "a file of an unknown kind";
}

std::string describeNonRegular(const std::string& path) {
  const FileKind kind = fileKind(path);
  // For these two kinds describeFileKind() is empty and would leave a gap in the sentence.
  if (kind == FileKind::kRegular || kind == FileKind::kMissing) return {};
  return path + ": cannot read transactions from " + describeFileKind(kind) +
         "; give a regular file";
}

}  // namespace apriori::data
