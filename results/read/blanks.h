// The blanks that separate the fields of a result line (a space or a tab),
// as every reader of results files skips them.
#pragma once

#include <cstddef>
#include <string_view>

namespace apriori::results {

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The first position at or after `pos` that is not a blank.
inline std::size_t skipBlanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() && isBlank(text[pos])) ++pos;
  return pos;
}

}  // namespace apriori::results
