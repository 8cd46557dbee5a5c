/*
 * Reduces a mining result to one hash for comparison and formats itemsets as text.
 */
#include "mining/frequent_itemsets.h"

namespace {

// FNV-1a over 64-bit words: stable across runs and platforms.
void mix(std::uint64_t& hash, std::uint64_t value) {
  // Bytes are taken by shifting, lowest first, so the machine's byte order has no effect.
  for (int byte = 0; byte < 8; ++byte) {
    hash ^= (value >> (8 * byte)) & 0xffu;
    hash *= 0x100000001b3ull;
  }
}

}  // namespace

std::uint64_t resultHash(const FrequentItemsets& result) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const FrequentLevel& level : result.levels) {
    // Size and count go in before the contents, so level boundaries affect the hash too.
    mix(hash, static_cast<std::uint64_t>(level.size));
    mix(hash, level.count());
    for (int item : level.items) mix(hash, static_cast<std::uint64_t>(item));
    for (std::int64_t support : level.supports) mix(hash, static_cast<std::uint64_t>(support));
  }
  return hash;
}

std::string showItemset(std::span<const int> items) {
  std::string text = "{";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(items[i]);
  }
  return text + '}';
}
