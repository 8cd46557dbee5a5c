/*
 * Hashes a byte stream in 32-byte stripes, one 8-byte word of a stripe going to each of four
 * lanes. update() keeps the incomplete tail in pending_ for the next call. value() folds lanes,
 * total length and tail into one number without changing the state, so it can be asked for midway
 * and updating can go on.
 */
#include "distributed/checksum.h"

#include <algorithm>
#include <cstring>

namespace apriori::distributed {
namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;

std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

std::uint64_t round(std::uint64_t lane, std::uint64_t word) {
  return rotl(lane + word * kPrime2, 31) * kPrime1;
}

std::uint64_t word(const unsigned char* bytes) {
  std::uint64_t w;
  std::memcpy(&w, bytes, sizeof w);
  return w;
}

}  // namespace

void Checksum::stripe(const unsigned char* bytes) {
  for (int i = 0; i < 4; ++i) lanes_[i] = round(lanes_[i], word(bytes + 8 * i));
}

void Checksum::update(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  length_ += n;
  if (pendingSize_ > 0) {
    const std::size_t take = std::min(n, kStripe - pendingSize_);
    std::memcpy(pending_ + pendingSize_, bytes, take);
    pendingSize_ += take;
    bytes += take;
    n -= take;
    // With 20 bytes pending, 5 more make 25 and wait here; 40 more instead complete the stripe
    // with 12 and leave 28 as the new tail.
    if (pendingSize_ < kStripe) return;
    stripe(pending_);
    pendingSize_ = 0;
  }
  for (; n >= kStripe; bytes += kStripe, n -= kStripe) stripe(bytes);
  std::memcpy(pending_, bytes, n);
  pendingSize_ = n;
}

std::uint64_t Checksum::value() const {
  std::uint64_t h =
      rotl(lanes_[0], 1) + rotl(lanes_[1], 7) + rotl(lanes_[2], 12) + rotl(lanes_[3], 18);
  h ^= length_ * kPrime3;
  for (std::size_t i = 0; i < pendingSize_; ++i) h = rotl(h ^ pending_[i], 11) * kPrime1;
  // Every input bit reaches every output bit.
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

}  // namespace apriori::distributed
