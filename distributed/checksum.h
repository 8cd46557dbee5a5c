// A 64-bit checksum of a file's bytes, so that processes that each read the
// file can tell whether they read the same bytes (a copy per node that
// differs, a file changed during the run). Not cryptographic: it catches
// accidental differences, not crafted ones. The value depends only on the
// bytes and their order, never on how they were cut into pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace apriori::distributed {

class Checksum {
 public:
  void update(std::string_view bytes);
  std::uint64_t value() const;
  std::uint64_t length() const { return length_; }

 private:
  static constexpr std::size_t kStripe = 32;
  void stripe(const unsigned char* bytes);

  // Four independent multiply-rotate chains over 8-byte words, so that a
  // long file is hashed at several bytes a cycle.
  std::uint64_t lanes_[4] = {0x9E3779B185EBCA87ULL, 0xC2B2AE3D27D4EB4FULL, 0x165667B19E3779F9ULL,
                             0x85EBCA77C2B2AE63ULL};
  unsigned char pending_[kStripe] = {};
  std::size_t pendingSize_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace apriori::distributed
