/*
 * Splits a file of a given size into one contiguous byte range per rank, first evenly by
 * arithmetic, then with the ends moved to line starts through a ReadAt callback. Neighbouring
 * ranks derive their common boundary from the same nominal offset, so they agree on it without
 * communicating.
 */
#include "distributed/byte_range.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace apriori::distributed {

ByteRange nominalShare(std::uint64_t size, int rank, int processes) {
  if (processes < 1 || rank < 0 || rank >= processes) {
    throw std::invalid_argument("nominalShare: rank out of range");
  }
  const auto p = static_cast<std::uint64_t>(processes);
  // Size 10 over 3 processes gives quotient 3 and remainder 1, hence the shares [0,3), [3,6) and
  // [6,10).
  const std::uint64_t quotient = size / p;
  const std::uint64_t remainder = size % p;
  // r*S/P = r*q + (r*m)/P with S = q*P + m; r*m < P*P stays within 64 bits.
  const auto at = [&](std::uint64_t r) { return r * quotient + (r * remainder) / p; };
  const auto r = static_cast<std::uint64_t>(rank);
  return {at(r), at(r + 1)};
}

ByteRange lineAlignedShare(std::uint64_t size, int rank, int processes, const data::ReadAt& read,
                           std::size_t chunk) {
  const ByteRange nominal = nominalShare(size, rank, processes);
  ByteRange share;
  share.begin = data::lineStartAtOrAfter(nominal.begin, size, read, chunk);
  share.end =
      rank + 1 == processes ? size : data::lineStartAtOrAfter(nominal.end, size, read, chunk);
  // size() subtracts unsigned values, so an end below begin would wrap.
  share.end = std::max(share.begin, share.end);
  return share;
}

data::ReadAt readFromMemory(std::string_view bytes) {
  // The lambda holds only a view: the bytes must outlive it.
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
