// The one tokenizer of the transaction formats. It walks blocks of whole
// lines (line_blocks.h) and hands each field and each line end to a visitor,
// which the compiler inlines into the loop:
//   - blanks mode (no separator): runs of spaces and tabs separate tokens, and
//     a line holds zero or more tokens, never an empty one;
//   - separator mode: each separator byte ends a field, so a line of k
//     separators holds k + 1 fields, some maybe empty; spaces and tabs around
//     a field are trimmed. With `quotes`, a field that starts with a double
//     quote is quoted as in RFC 4180 ("" stands for one quote), and may then
//     hold the separator, but never a line end;
//   - a line feed, a carriage return and the pair CR LF each end a line; a
//     line end at the very end of the input starts no further line.
// Positions are 1-based lines and byte columns, so that every message can
// point at the byte it is about.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/formats/blank_window.h"

namespace apriori::data::formats {

struct Position {
  std::int64_t line = 0;    // 1-based
  std::int64_t column = 0;  // 1-based, in bytes from the line's start
};

struct Splitting {
  char separator = 0;   // 0: blanks mode
  bool quotes = false;  // separator mode only
};

struct Field {
  std::string_view text;  // trimmed and unquoted; valid until the next field
  const char* at;         // its first byte in the block (the quote, when quoted)
  bool quoted;
  // Bytes that may be read from text.data() on (at least text.size()), so
  // that a reader may load eight bytes at once where there is room.
  std::size_t readable;
};

// What the tokenizer itself refuses (only quoting can be wrong).
struct Fault {
  const char* at = nullptr;
  std::string what;
};

class Tokenizer {
 public:
  explicit Tokenizer(Splitting splitting);

  // Walks [begin, end), which starts at a line start and, unless `last`,
  // ends right after a line end. The visitor provides
  //   bool field(const Field&);     // false stops the walk
  //   bool lineEnd(const char* at); // `at`: the line end, or the input's end
  // Returns false when the visitor stopped it or on a fault (see fault()).
  template <class Visitor>
  bool walk(const char* begin, const char* end, bool last, Visitor& visitor);

  // Where `at` stands: valid for bytes of the block being walked, also right
  // after a walk stopped.
  Position position(const char* at) const { return {line_ + 1, at - lineStart_ + 1}; }
  // Lines ended so far (the 0-based number of the current line).
  std::int64_t lines() const { return line_; }
  // Counts lines from `line` on (0-based), for a walk that starts part way
  // into a file whose earlier lines are counted elsewhere.
  void startAtLine(std::int64_t line) { line_ = line; }
  const Fault& fault() const { return fault_; }

 private:
  enum Kind : unsigned char { kText, kSeparator, kLineEnd };

  static bool isBlank(char c) { return c == ' ' || c == '\t'; }
  Kind kind(char c) const { return kinds_[static_cast<unsigned char>(c)]; }
  // Blanks mode over [p, end), 64 bytes at a time; `p` ends at `end`.
  template <class Visitor>
  bool walkBlanks(const char*& p, const char* end, Visitor& visitor);
  // Ends the lines whose end bytes are the bits of `ends` in the window.
  template <class Visitor>
  bool endLines(const char* window, std::uint64_t ends, const char* begin, const char* end,
                Visitor& visitor);
  // Ends the line whose end byte is at `p` and steps past it (CR LF is one).
  const char* endLine(const char* p, const char* end);
  // Reads the quoted field whose quote is at `quote`; sets `field` and
  // returns the byte after the field, or nullptr on a fault.
  const char* quotedField(const char* quote, const char* end, Field& field);

  std::array<Kind, 256> kinds_{};
  Splitting splitting_;
  std::int64_t line_ = 0;
  const char* lineStart_ = nullptr;
  std::string unquoted_;  // a quoted field's text when it held ""
  Fault fault_;
};

template <class Visitor>
bool Tokenizer::walk(const char* p, const char* end, bool last, Visitor& visitor) {
  lineStart_ = p;
  if (splitting_.separator == 0) {
    if (!walkBlanks(p, end, visitor)) return false;
  } else {
    while (p != end) {
      // One line: its fields, then its end.
      for (;;) {
        const char* start = p;
        while (p != end && kind(*p) == kText) ++p;
        const char* first = start;
        while (first != p && isBlank(*first)) ++first;
        // An empty field is shown where it starts.
        Field field{{}, first != p ? first : start, false, 0};
        if (splitting_.quotes && first != p && *first == '"') {
          p = quotedField(first, end, field);
          if (p == nullptr) return false;
        } else {
          const char* stop = p;
          while (stop != first && isBlank(stop[-1])) --stop;
          field.text = {first, static_cast<std::size_t>(stop - first)};
          field.readable = static_cast<std::size_t>(end - first);
        }
        if (!visitor.field(field)) return false;
        if (p == end || kind(*p) != kSeparator) break;
        ++p;
      }
      if (p == end) break;
      if (!visitor.lineEnd(p)) return false;
      p = endLine(p, end);
    }
  }
  // The input's last line, when no line end closes it.
  if (last && p != lineStart_) {
    if (!visitor.lineEnd(p)) return false;
    ++line_;
    lineStart_ = p;
  }
  return true;
}

template <class Visitor>
bool Tokenizer::walkBlanks(const char*& p, const char* end, Visitor& visitor) {
  const char* const begin = p;
  const auto token = [&](const char* start, const char* stop) __attribute__((always_inline)) {
    return visitor.field(Field{{start, static_cast<std::size_t>(stop - start)},
                               start,
                               false,
                               static_cast<std::size_t>(end - start)});
  };
  const char* open = nullptr;  // a token that runs on past its window
  std::uint64_t carry = 1;     // the byte before the window ends a token (or there is none)
  for (const char* window = p; window < end; window += 64) {
    const auto size = static_cast<std::size_t>(std::min<std::ptrdiff_t>(64, end - window));
    const detail::BlankWindow bits = detail::classifyBlanks(window, size);
    std::uint64_t lineEnds = bits.lineEnds;
    // The first byte of every token that starts in the window.
    std::uint64_t starts = ~bits.stops & ((bits.stops << 1) | carry);
    carry = bits.stops >> 63;
    if (open != nullptr) {
      if (bits.stops == 0) continue;
      if (!token(open, window + std::countr_zero(bits.stops))) return false;
      open = nullptr;
    }
    while (starts != 0) {
      const int start = std::countr_zero(starts);
      starts &= starts - 1;
      // The lines that end before the token (rare: a line holds several tokens).
      const std::uint64_t before = (std::uint64_t{1} << start) - 1;
      if ((lineEnds & before) != 0) {
        if (!endLines(window, lineEnds & before, begin, end, visitor)) return false;
        lineEnds &= ~before;
      }
      const std::uint64_t rest = bits.stops >> start;
      if (rest == 0) {
        open = window + start;
        break;
      }
      if (!token(window + start, window + start + std::countr_zero(rest))) return false;
    }
    if (lineEnds != 0 && !endLines(window, lineEnds, begin, end, visitor)) return false;
  }
  if (open != nullptr && !token(open, end)) return false;
  p = end;
  return true;
}

template <class Visitor>
bool Tokenizer::endLines(const char* window, std::uint64_t ends, const char* begin, const char* end,
                         Visitor& visitor) {
  for (; ends != 0; ends &= ends - 1) {
    const char* at = window + std::countr_zero(ends);
    if (*at == '\n' && at != begin && at[-1] == '\r') continue;  // the LF of a CR LF
    if (!visitor.lineEnd(at)) return false;
    ++line_;
    lineStart_ = at + 1;
    if (*at == '\r' && lineStart_ != end && *lineStart_ == '\n') ++lineStart_;
  }
  return true;
}

inline const char* Tokenizer::endLine(const char* p, const char* end) {
  const char c = *p++;
  if (c == '\r' && p != end && *p == '\n') ++p;
  ++line_;
  lineStart_ = p;
  return p;
}

}  // namespace apriori::data::formats
