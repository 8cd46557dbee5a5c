/*
 * Interns names by linear probing in a table of ids. A probe ends at the matching name or at a
 * free slot, which a new name then takes while its hash, text and end offset are appended in step,
 * so one id indexes them all. Growth rebuilds only the slots from the stored hashes, so ids never
 * change.
 */
#include "data/formats/name_index.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace apriori::data::formats {
namespace {

std::uint64_t load8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// Slots are chosen by the low bits alone, so the shifts fold the high bits down into them.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace

// The slot count must stay a power of two for the masks; the leading 0 offset makes size() start
// at 0.
NameIndex::NameIndex() : slots_(1024, 0), offsets_{0} {}

std::uint64_t NameIndex::hash(std::string_view name) {
  // Eight bytes at a time, the tail zero-padded; the length keeps "a" and
  // "a\0" apart.
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ name.size();
  const char* p = name.data();
  std::size_t left = name.size();
  for (; left >= 8; left -= 8, p += 8) h = (h ^ load8(p)) * 0x100000001B3ULL + (h >> 29);
  if (left > 0) {
    std::uint64_t tail = 0;
    std::memcpy(&tail, p, left);
    h = (h ^ tail) * 0x100000001B3ULL + (h >> 29);
  }
  return mix(h);
}

void NameIndex::grow() {
  std::vector<std::uint32_t> slots(slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t id = 0; id < hashes_.size(); ++id) {
    // Stored names are distinct, so finding a free slot is enough and no text is compared.
    std::size_t at = hashes_[id] & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = static_cast<std::uint32_t>(id + 1);
  }
  slots_.swap(slots);
}

int NameIndex::intern(std::string_view name) {
  const std::uint64_t h = hash(name);
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = h & mask;
  while (const std::uint32_t slot = slots_[at]) {
    const std::size_t id = slot - 1;
    // Different names may share a hash, so the text decides; comparing hashes first avoids most
    // text comparisons.
    if (hashes_[id] == h && this->name(static_cast<int>(id)) == name) return static_cast<int>(id);
    at = (at + 1) & mask;
  }
  if (hashes_.size() >= static_cast<std::size_t>(INT_MAX)) throw std::bad_alloc();
  const int id = size();
  hashes_.push_back(h);
  text_.append(name);
  offsets_.push_back(text_.size());
  // The 513th name makes 1026 exceed 1024 slots and doubles the table, so probes always meet a
  // free slot.
  slots_[at] = static_cast<std::uint32_t>(id + 1);
  // At most half full, so that probes stay short.
  if (hashes_.size() * 2 > slots_.size()) grow();
  return id;
}

std::vector<int> NameIndex::idsByName() const {
  std::vector<int> ids(static_cast<std::size_t>(size()));
  for (int id = 0; id < size(); ++id) ids[static_cast<std::size_t>(id)] = id;
  std::sort(ids.begin(), ids.end(), [this](int a, int b) { return name(a) < name(b); });
  return ids;
}

}  // namespace apriori::data::formats
