// Up to eight decimal digits read at once from one 64-bit word (the bytes of
// a short number are checked and combined with a few multiplications instead
// of one step per byte), for the numbers reader's hot loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace apriori::data::formats::detail {

// True when the `size` bytes at `p` (1 to 8; eight bytes must be readable
// there) are all decimal digits; then `number` is their value.
inline bool eightDigits(const char* p, std::size_t size, std::uint64_t& number) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  // The first byte is the lowest in the word; `drop` bits past the token.
  const auto drop = static_cast<unsigned>(64 - 8 * size);
  // A byte is a digit when adding 0x46 leaves it below 0x80 (it is at most
  // '9') and taking 0x30 away does not wrap (it is at least '0'). Carries run
  // only upwards, so the bytes after the token cannot spoil the token's
  // flags, and the lowest wrong byte of the token always shows.
  const std::uint64_t wrong = ((word + 0x4646464646464646ULL) | (word - 0x3030303030303030ULL)) &
                              0x8080808080808080ULL & (~std::uint64_t{0} >> drop);
  if (wrong != 0) return false;
  // Shifting left drops the bytes after the token and puts zeros before it,
  // which read as leading zeros. Then pairs, quads and all eight: 10 * a + b.
  word <<= drop;
  word = ((word & 0x0F0F0F0F0F0F0F0FULL) * 2561) >> 8;
  word = ((word & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;
  number = ((word & 0x0000FFFF0000FFFFULL) * 42949672960001ULL) >> 32;
  return true;
}

}  // namespace apriori::data::formats::detail
