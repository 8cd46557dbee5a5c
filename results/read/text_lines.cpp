/*
 * Cuts chunks into lines and passes them to the callback with their numbers. Whole lines inside a
 * chunk go out without a copy; an unfinished end is kept in carry_ and joined with what the next
 * feed() brings. finish() must follow the last chunk, or a last line without a line end is lost.
 */
#include "results/read/text_lines.h"

#include <cstring>

namespace apriori::results {

bool TextLines::feed(std::string_view bytes) {
  std::size_t pos = 0;
  // The last chunk ended in CR, so an LF in front here belongs to that line end and would
  // otherwise make an empty line.
  if (afterCr_ && !bytes.empty()) {
    if (bytes[0] == '\n') pos = 1;
    afterCr_ = false;
  }
  while (pos < bytes.size()) {
    const char* start = bytes.data() + pos;
    const std::size_t rest = bytes.size() - pos;
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', rest));
    const std::size_t scan = lf != nullptr ? static_cast<std::size_t>(lf - start) : rest;
    // The search stops at the LF, so the earlier of the two ends the line. In "a\r\nb" the CR at 1
    // ends "a" and the LF at 2 is stepped over.
    const auto* cr = static_cast<const char*>(std::memchr(start, '\r', scan));
    if (lf == nullptr && cr == nullptr) return keep(std::string_view(start, rest));
    const char* end = cr != nullptr ? cr : lf;
    if (!take(std::string_view(start, static_cast<std::size_t>(end - start)))) return false;
    pos = static_cast<std::size_t>(end - bytes.data()) + 1;
    if (cr != nullptr) {
      if (pos < bytes.size()) {
        if (bytes[pos] == '\n') ++pos;
      } else {
        afterCr_ = true;
      }
    }
  }
  return true;
}

bool TextLines::finish() {
  if (carry_.empty()) return true;
  const std::string last = std::move(carry_);
  carry_.clear();
  return line(last);
}

bool TextLines::keep(std::string_view piece) {
  if (carry_.size() + piece.size() > maxLine_) {
    tooLong_ = true;
    return false;
  }
  carry_.append(piece);
  return true;
}

bool TextLines::take(std::string_view piece) {
  if (carry_.empty()) {
    if (piece.size() > maxLine_) {
      tooLong_ = true;
      return false;
    }
    return line(piece);
  }
  if (!keep(piece)) return false;
  const std::string whole = std::move(carry_);
  carry_.clear();
  return line(whole);
}

bool TextLines::line(std::string_view text) {
  ++lines_;
  // The mark is dropped after the length check, so its three bytes count towards the limit.
  if (lines_ == 1 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return take_(text, lines_);
}

}  // namespace apriori::results
