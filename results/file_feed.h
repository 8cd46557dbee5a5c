// Reading a results file (itemsets, rules) for a checker: a regular file or
// a FIFO, fed in chunks of 1 MiB; a folder, a device and a socket are
// refused before anything is read (opening some devices does something, and
// /dev/zero never ends).
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Feeds the bytes of `path` to `feed` until its end or until `feed` returns
// false. Returns "" then, or one line naming the path: "PATH: is a folder,
// not WHAT", "PATH: is a character device, not WHAT; give a regular file",
// "PATH: cannot open the file: ...", "PATH: cannot read the file: ...".
// `what` is e.g. "an itemset file".
std::string feedFile(const std::string& path, std::string_view what,
                     const std::function<bool(std::string_view chunk)>& feed);
