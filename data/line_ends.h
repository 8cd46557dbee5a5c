// Where lines end: the one rule every reader of this project follows. A line
// ends at LF, at CR LF or at a lone CR; a CR LF is one line end. A reader of
// bytes that come in pieces keeps the byte before a piece to tell a CR LF
// cut in two from a lone CR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace apriori::data {

inline bool isLineEndByte(char c) { return c == '\n' || c == '\r'; }
// `byte`, after `previous`, ends a line: a CR, or an LF that is not the
// second half of a CR LF.
inline bool endsLine(char previous, char byte) {
  return byte == '\r' || (byte == '\n' && previous != '\r');
}
// A line starts at `at`, the byte after `before`: `before` ended one, and
// `at` is not the LF of a CR LF.
inline bool startsLine(char before, char at) {
  return before == '\n' || (before == '\r' && at != '\n');
}

// Reads bytes at `offset` into `to`; returns how many (fewer at the end).
using ReadAt = std::function<std::size_t(std::uint64_t offset, std::span<char> to)>;

// The first line start at or after `from` in an input of `size` bytes, read
// through `read`: 0 and `size` are line starts. The reads begin with
// `chunk` bytes and grow to cross a long line; a read that ends early (an
// input that shrank) ends the search where it ended.
std::uint64_t lineStartAtOrAfter(std::uint64_t from, std::uint64_t size, const ReadAt& read,
                                 std::size_t chunk = 4096);

}  // namespace apriori::data
