#include "distributed/byte_range.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace apriori::distributed {

ByteRange nominalShare(std::uint64_t size, int rank, int processes) {
  if (processes < 1 || rank < 0 || rank >= processes) {
    throw std::invalid_argument("nominalShare: rank out of range");
  }
  const auto p = static_cast<std::uint64_t>(processes);
  const std::uint64_t quotient = size / p;
  const std::uint64_t remainder = size % p;
  // r*S/P = r*q + (r*m)/P with S = q*P + m; r*m < P*P stays within 64 bits.
  const auto at = [&](std::uint64_t r) { return r * quotient + (r * remainder) / p; };
  const auto r = static_cast<std::uint64_t>(rank);
  return {at(r), at(r + 1)};
}

std::uint64_t lineStartAtOrAfter(std::uint64_t at, std::uint64_t size, const ReadAt& read,
                                 std::size_t chunk) {
  if (at == 0 || at >= size) return std::min(at, size);
  chunk = std::max<std::size_t>(chunk, 2);
  std::vector<char> buffer(chunk);
  // The window starts one byte early: whether `at` is a line start depends
  // on the byte before it. Each later window repeats the last byte of the
  // one before, for the same reason.
  std::uint64_t from = at - 1;
  for (;;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, size - from));
    const std::size_t got = read(from, std::span<char>(buffer.data(), want));
    // A file that shrank since its size was taken ends where the read ends.
    const std::uint64_t end = from + got;
    for (std::size_t i = 1; i < got; ++i) {
      const char before = buffer[i - 1];
      if (before == '\n' || (before == '\r' && buffer[i] != '\n')) return from + i;
    }
    if (got < want || end >= size) return end;
    // Only the last byte is undecided: it needs the byte after it.
    from = end - 1;
  }
}

ByteRange lineAlignedShare(std::uint64_t size, int rank, int processes, const ReadAt& read,
                           std::size_t chunk) {
  const ByteRange nominal = nominalShare(size, rank, processes);
  ByteRange share;
  share.begin = lineStartAtOrAfter(nominal.begin, size, read, chunk);
  share.end = rank + 1 == processes ? size : lineStartAtOrAfter(nominal.end, size, read, chunk);
  share.end = std::max(share.begin, share.end);
  return share;
}

ReadAt readFromMemory(std::string_view bytes) {
  return [bytes](std::uint64_t offset, std::span<char> buffer) -> std::size_t {
    if (offset >= bytes.size()) return 0;
    const std::size_t n = std::min<std::size_t>(buffer.size(), bytes.size() - offset);
    std::memcpy(buffer.data(), bytes.data() + offset, n);
    return n;
  };
}

ByteRange lineAlignedShare(std::string_view bytes, int rank, int processes, std::size_t chunk) {
  return lineAlignedShare(bytes.size(), rank, processes, readFromMemory(bytes), chunk);
}

}  // namespace apriori::distributed
