// Where a comparison leaves its files: the output folder, and runs.csv and
// summary.csv in it. They are the program's own files (data/output_path.h):
// a symbolic link or anything but a regular file there is refused, and each
// file is replaced whole or not at all.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace apriori::compare {

// The folder named by --out ("" is the working folder), created when missing
// (the last folder only: a missing parent is refused, as apriori-mine does),
// as an absolute path (the chart hands it to gnuplot); empty, with one line
// in `error`, when it is not a folder or cannot be written.
std::optional<std::filesystem::path> prepareOutputFolder(const std::string& name,
                                                         std::string& error);

// The names of the files a comparison writes in its folder.
inline constexpr const char* kOwnFileNames[] = {"runs.csv", "summary.csv", "compare.png",
                                                "compare.svg"};

// Checked before anything is mined, so that a long run does not end in a
// refusal: false, with one line in `error`, when one of the files in
// `folder` is a symbolic link or not a regular file.
bool ownFilesWritable(const std::filesystem::path& folder, std::string& error);

// Replaces the program's own file `path` with `bytes`; false with one line in `error`.
bool writeOwnFile(const std::filesystem::path& path, const std::string& bytes, std::string& error);

}  // namespace apriori::compare
