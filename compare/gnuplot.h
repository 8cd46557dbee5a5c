// Running gnuplot as a child: the script goes to its standard input and
// what it draws comes back through its standard output, a pipe this program
// owns. gnuplot ends with status 0 even when its own writes to a file failed
// (a full disk), so it never writes a chart file itself: the caller gets the
// bytes and writes them through OutputFile, which notices.
#pragma once

#include <cstddef>
#include <string>

namespace apriori::compare {

// The full path of `program` found in PATH, or empty.
std::string findInPath(const std::string& program);

// More than any chart needs; a gnuplot that goes on writing is stopped there.
inline constexpr std::size_t kMaxGnuplotOutput = std::size_t{64} << 20;

struct GnuplotOutput {
  std::string bytes;    // what gnuplot wrote on its standard output
  std::string problem;  // empty when gnuplot ran and ended with status 0
};

// Runs the program `gnuplot` on `script`; its messages go to our standard error.
GnuplotOutput runGnuplot(const std::string& gnuplot, const std::string& script);

}  // namespace apriori::compare
