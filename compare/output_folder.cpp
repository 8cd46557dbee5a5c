/*
 * Settles where the results go before they are written. prepareOutputFolder makes or accepts the
 * folder and returns its absolute path, ownFilesWritable tests the fixed file names inside such a
 * folder, and writeOwnFile sends the bytes through data::OutputFile. The early tests only probe,
 * so a later write can still fail and its result has to be checked too.
 */
#include "compare/output_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "data/output_file.h"

namespace apriori::compare {

namespace fs = std::filesystem;

std::optional<fs::path> prepareOutputFolder(const std::string& name, std::string& error) {
  std::error_code problem;
  fs::path folder = name.empty() ? fs::current_path(problem) : fs::path(name);
  // Only the last folder is made: a slip in a parent's name (or a missing
  // mount) must not grow a tree of folders, at / as root.
  if (!name.empty() && !fs::exists(folder, problem) && mkdir(folder.c_str(), 0777) != 0) {
    // Saved at once, since the path and string work below may change errno.
    const int code = errno;
    fs::path parent = folder.lexically_normal().parent_path();
    // A trailing slash leaves an empty file name, and then parent_path only drops the slash:
    // "a/b/" gives "a/b", and the second step gives the real parent, "a".
    if (folder.lexically_normal().filename().empty()) parent = parent.parent_path();
    error = "cannot write " + name + ": " + std::strerror(code);
    if (code == ENOENT) {
      error += " (--out makes the last folder only, and " +
               (parent.empty() ? std::string("its parent") : parent.string()) + " is missing)";
    }
    return std::nullopt;
  }
  if (problem || !fs::is_directory(folder, problem)) {
    error = "--output \"" + name + "\": " + (problem ? problem.message() : "not a folder");
    return std::nullopt;
  }
  // Creating a file in a folder needs search permission as well as write permission.
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    error = "--output \"" + folder.string() + "\": cannot write there: " + std::strerror(errno);
    return std::nullopt;
  }
  folder = fs::absolute(folder, problem);
  if (problem) {
    error = "--output \"" + name + "\": " + problem.message();
    return std::nullopt;
  }
  return folder;
}

bool ownFilesWritable(const fs::path& folder, std::string& error) {
  for (const char* name : kOwnFileNames) {
    const std::string path = (folder / name).string();
    int code = 0;
    if (const std::string refused = data::refuseAsProgramFile(path, code); !refused.empty()) {
      error = "cannot write " + path + ": " + refused;
      return false;
    }
  }
  return true;
}

bool writeOwnFile(const fs::path& path, const std::string& bytes, std::string& error) {
  data::OutputFile file;
  if (!file.open(path.string(), error, data::PathOwner::kProgram)) return false;
  file.write(bytes);
  // Success is decided here: nothing is asked after write, so the caller must heed what commit
  // returns.
  return file.commit(error);
}

}  // namespace apriori::compare
