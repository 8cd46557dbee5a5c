#include "data/line_ends.h"

#include <algorithm>
#include <vector>

namespace apriori::data {

namespace {

// The longest read while a line start is sought: enough to cross long lines
// in few reads, little enough to stay in a core's cache.
constexpr std::size_t kLongestRead = std::size_t{1} << 18;

}  // namespace

std::uint64_t lineStartAtOrAfter(std::uint64_t from, std::uint64_t size, const ReadAt& read,
                                 std::size_t chunk) {
  if (from == 0 || from >= size) return std::min(from, size);
  std::vector<char> buffer(std::max<std::size_t>(chunk, 2));
  // The window starts one byte early: whether `from` starts a line depends
  // on the byte before it. Each later window repeats the last byte of the
  // one before, for the same reason.
  std::uint64_t at = from - 1;
  for (;;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
    const std::size_t got = read(at, std::span<char>(buffer.data(), want));
    const std::uint64_t end = at + got;
    for (std::size_t i = 1; i < got; ++i) {
      if (startsLine(buffer[i - 1], buffer[i])) return at + i;
    }
    if (got < want || end >= size) return end;
    // Only the last byte is undecided: it needs the byte after it.
    at = end - 1;
    if (buffer.size() < kLongestRead) buffer.resize(2 * buffer.size());
  }
}

}  // namespace apriori::data
