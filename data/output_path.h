// How a program may write a path: the rules behind OutputFile, and the one
// way to open a program's own file in place (for a lock held on it).
//
// Two kinds of name:
// - a name the user gave (-o FILE): symbolic links are followed, a FIFO or a
//   device is written as it is, and a file is replaced only when the user
//   could write it;
// - a program's own file, a fixed name it picks itself (stats.csv, runs.csv,
//   summary.csv, a chart): it must be a regular file or not there yet. A
//   symbolic link, even one that points nowhere, is refused, so that a
//   planted link never makes the program overwrite or create its target;
//   and so is anything else (a FIFO, a device, a folder), so that the
//   program never waits for the reader of a FIFO.
#pragma once

#include <sys/types.h>

#include <string>

namespace apriori::data {

enum class PathOwner { kUser, kProgram };

// Follows symbolic links from `path` to the name that is not one (it may not
// exist yet). False with errno set on a loop or an unreadable link.
bool resolveLinks(std::string path, std::string& resolved);

// Why `path` cannot be a program's own file, in words that follow "cannot
// write PATH: "; empty when it is a regular file or not there. `errorNumber`
// is set when the reason is a failure of the system (0 otherwise).
std::string refuseAsProgramFile(const std::string& path, int& errorNumber);

// Opens a program's own file for writing (`flags` add O_CREAT, O_TRUNC,
// O_APPEND as needed) without ever following a link or waiting on a FIFO.
// Returns the descriptor, or -1 with the reason in `reason` (words that
// follow "cannot write PATH: ") and errno in `errorNumber`.
int openProgramFile(const std::string& path, int flags, std::string& reason, int& errorNumber);

// Whether the user may write the existing file `path` (its permissions, for
// the user the program runs as): a file the user could not write is never
// replaced, even where the folder would allow it.
bool userMayWrite(const std::string& path);

// The folder that holds `path`, as a message names it ("." for a bare name).
std::string folderOf(const std::string& path);

// A file is replaced by a new one renamed over it, which its folder decides:
// in a sticky folder (/tmp, say) only the file's owner, the folder's owner or
// a user with CAP_FOWNER may do it. Why the existing file `path` (owned by
// `fileOwner`) cannot be replaced so, in words that follow "cannot write
// PATH: "; empty when it can.
std::string refuseReplacingInFolder(const std::string& path, uid_t fileOwner);

// Whether the user's output name `output` leads, through any links, to the
// very file `input` names (the same device and inode, so a hard link too);
// an input of "-" is whatever file standard input is. Only regular files
// count; "" and "-" as the output are standard output, never the input.
bool isSameRegularFile(const std::string& output, const std::string& input);

}  // namespace apriori::data
