/*
 * Reads one line of JSON from left to right through a single position that each method moves
 * forward. The caller drives it, asking for punctuation, strings and numbers in the order it
 * expects them. A failure is recorded once in the caller's `problem` and returned as false, after
 * which the line should be given up, as the position may stand in the middle of a token.
 */
#include "results/read/json_line.h"

#include <cctype>

namespace apriori::results {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code's bits are spread over one to four bytes, six in each byte after the first: 0x20ac
// becomes e2 82 ac. Surrogates must not come here; string() joins or refuses them first.
void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

}  // namespace

void JsonLine::space() {
  while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
}

// Blanks are skipped even when the answer is no, but `c` itself is not taken.
bool JsonLine::at(char c) {
  space();
  return pos_ < text_.size() && text_[pos_] == c;
}

bool JsonLine::expect(char c, std::string_view where) {
  if (at(c)) {
    ++pos_;
    return true;
  }
  return fail(std::string("expected '") + c + "' " + std::string(where));
}

bool JsonLine::atEnd() {
  space();
  return pos_ == text_.size();
}

bool JsonLine::fail(const std::string& why) {
  // The first problem stays, so a caller may fail again with a broader message without losing the
  // precise one.
  if (problem_.empty()) problem_ = std::string("not a JSON ") + what_ + " object: " + why;
  return false;
}

bool JsonLine::string(std::string& out) {
  out.clear();
  if (!expect('"', "(a string)")) return false;
  while (pos_ < text_.size()) {
    const char c = text_[pos_++];
    if (c == '"') return true;
    // Through unsigned char, since bytes of UTF-8 text from 0x80 up may be negative as plain char
    // and would pass for control bytes.
    if (static_cast<unsigned char>(c) < 0x20) return fail("a control byte inside a string");
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last byte leaves the string unclosed.
    if (pos_ == text_.size()) break;
    const char e = text_[pos_++];
    switch (e) {
      case '"':
      case '\\':
      case '/':
        out += e;
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        std::uint32_t code = 0;
        if (!hex4(code)) return fail("a \\u escape without four hex digits");
        if (code >= 0xd800 && code < 0xdc00) {
          std::uint32_t low = 0;
          if (text_.substr(pos_, 2) != "\\u" || (pos_ += 2, !hex4(low)) || low < 0xdc00 ||
              low >= 0xe000) {
            return fail("a lone surrogate in a \\u escape");
          }
          code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
        } else if (code >= 0xdc00 && code < 0xe000) {
          return fail("a lone surrogate in a \\u escape");
        }
        appendUtf8(out, code);
        break;
      }
      default:
        return fail(std::string("unknown escape \"\\") + e + "\" in a string");
    }
  }
  return fail("a string is not closed");
}

// Only gathers the characters a number can have; "1-2" passes here and is left for the caller's
// conversion to refuse. `out` points into the line.
bool JsonLine::number(std::string_view& out) {
  space();
  const std::size_t start = pos_;
  while (pos_ < text_.size() &&
         (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '-' ||
          text_[pos_] == '+' || text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
  }
  out = text_.substr(start, pos_ - start);
  if (out.empty() || out[0] == '+') return fail("expected a number");
  return true;
}

// Not finding it records no problem, so the caller can go on to try a number.
bool JsonLine::null() {
  space();
  if (text_.substr(pos_, 4) != "null") return false;
  pos_ += 4;
  return true;
}

bool JsonLine::hex4(std::uint32_t& code) {
  // Checked up front, so the loop cannot run past the end of the line.
  if (pos_ + 4 > text_.size()) return false;
  code = 0;
  for (int i = 0; i < 4; ++i) {
    const int v = hexValue(text_[pos_++]);
    if (v < 0) return false;
    code = code * 16 + static_cast<std::uint32_t>(v);
  }
  return true;
}

}  // namespace apriori::results
