// Which lines of a transaction file each process keeps: share r of P is the
// byte range [r*S/P, (r+1)*S/P) with both ends moved forward to the next line
// start, so that every line lands in exactly one share and no process holds
// the whole file. Pure functions over the file's bytes, reached through a
// reader that looks only at the few bytes around the ends: the definition
// that the reading pass of share_reader.h follows and is tested against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/line_ends.h"

namespace apriori::distributed {

struct ByteRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;

  std::uint64_t size() const { return end - begin; }
  bool operator==(const ByteRange&) const = default;
};

// [rank*size/processes, (rank+1)*size/processes), exact for any 64-bit size.
// Requires 0 <= rank < processes.
ByteRange nominalShare(std::uint64_t size, int rank, int processes);

// Share `rank` of `processes` moved to line starts (lineStartAtOrAfter, in
// data/line_ends.h, from each nominal end): ranges of consecutive ranks
// meet, the first begins at 0 and the last ends at `size`.
ByteRange lineAlignedShare(std::uint64_t size, int rank, int processes, const data::ReadAt& read,
                           std::size_t chunk = std::size_t{1} << 16);

// The same over bytes in memory.
data::ReadAt readFromMemory(std::string_view bytes);
ByteRange lineAlignedShare(std::string_view bytes, int rank, int processes,
                           std::size_t chunk = std::size_t{1} << 16);

}  // namespace apriori::distributed
