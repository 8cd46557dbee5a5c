// Reading a results file (itemsets, rules) for a checker: a regular file or
// a FIFO, fed in chunks of 1 MiB; a folder, a device and a socket are
// refused before anything is read (opening some devices does something, and
// /dev/zero never ends). "-" is standard input: a file, a pipe, a socket or
// a terminal, named "standard input" in messages.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace apriori::results {

// Feeds the bytes of `path` to `feed` until its end or until `feed` returns
// false. Returns "" then, or one line naming the path: "PATH: is a folder,
// not WHAT", "PATH: is a character device, not WHAT; give a regular file",
// "PATH: cannot open the file: ...", "PATH: cannot read the file: ...".
// `what` is e.g. "an itemset file".
// The name of `path` in messages: the path, or "standard input" for "-".
inline std::string feedName(const std::string& path) {
  return path == "-" ? "standard input" : path;
}
std::string feedFile(const std::string& path, std::string_view what,
                     const std::function<bool(std::string_view chunk)>& feed);

}  // namespace apriori::results
