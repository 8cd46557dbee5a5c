// Names to dense ids in order of first appearance, for the readers of named
// items and of transaction ids. An open-addressing table over one text arena:
// looking up a name that is already known allocates nothing, which is what
// keeps reading a named file fast (most tokens repeat a known name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace apriori::data::formats {

class NameIndex {
 public:
  NameIndex();

  // The id of `name`, which becomes size() when the name is new.
  int intern(std::string_view name);
  int size() const { return static_cast<int>(offsets_.size()) - 1; }
  std::string_view name(int id) const {
    const auto at = static_cast<std::size_t>(id);
    return std::string_view(text_).substr(offsets_[at], offsets_[at + 1] - offsets_[at]);
  }
  // Every id, ordered by its name's bytes (a new id for each name that does
  // not depend on the order the names were met in): result[rank] = id.
  std::vector<int> idsByName() const;

 private:
  static std::uint64_t hash(std::string_view name);
  void grow();

  std::vector<std::uint32_t> slots_;   // id + 1, or 0 for a free slot
  std::vector<std::uint64_t> hashes_;  // the hash of each id's name
  std::string text_;                   // every name, back to back
  std::vector<std::size_t> offsets_;   // name i is text_[offsets_[i], offsets_[i + 1])
};

}  // namespace apriori::data::formats
