/*
 * Makes arbitrary input bytes fit to print in one-line messages. One escaping loop serves quoted
 * tokens and excerpts for other readers, and input names enter it only when they hold a control
 * byte. The loop asks a strict UTF-8 decoder how many bytes it may copy unchanged and turns what
 * the decoder rejects into escapes. A separate scan looks in a refused token for one repeated
 * punctuation byte and words a hint from it.
 */
#include "data/formats/messages.h"

#include <cctype>
#include <cstdint>

namespace apriori::data::formats {
namespace {

// The length of the well-formed UTF-8 sequence at `text[at]` (2 to 4 bytes,
// none a C1 control), or 0.
std::size_t utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t code = 0;
  // C0 and C1 could only begin overlong forms, and F5 and up only code points past U+10FFFF, so
  // they fall through to 0 like a stray continuation byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  // Must come before the loop, which would otherwise read past the end of a sequence cut short.
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  // Overlong forms, surrogates, beyond U+10FFFF, and the C1 controls.
  static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // E0 80 AF decodes to 0x2F, below the 0x800 that three bytes require; C2 9B decodes to the
  // control 0x9B.
  if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF ||
      (code >= 0x80 && code <= 0x9F)) {
    return 0;
  }
  return length;
}

void appendEscaped(std::string& out, unsigned char c) {
  switch (c) {
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// `text` with unsafe bytes escaped, up to `limit` bytes of it.
std::string escape(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t at = 0;
  // The limit counts input bytes and is tested between characters: with limit 40, a three-byte
  // character starting at 39 is still copied whole.
  while (at < text.size() && at < limit) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
      ++at;
    } else if (const std::size_t length = c >= 0x80 ? utf8Length(text, at) : 0; length > 0) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      // Only one byte is consumed, so a valid character right after a malformed byte is still
      // recognised.
      appendEscaped(out, c);
      ++at;
    }
  }
  if (at < text.size()) out += "...";
  return out;
}

}  // namespace

std::string showToken(std::string_view text) { return '\'' + escape(text, kShownBytes) + '\''; }

std::string escapeShown(std::string_view text, std::size_t limit) { return escape(text, limit); }

std::string showName(std::string_view name) {
  for (const char c : name) {
    // One control byte sends the whole name through the escapes, uncut, which also doubles its
    // backslashes; without one, backslashes stay single.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return escape(name, name.size());
  }
  return std::string(name);
}

std::string separatorHint(std::string_view token) {
  char found = 0;
  for (const char c : token) {
    const auto byte = static_cast<unsigned char>(c);
    const bool punctuation = byte > ' ' && byte < 0x7F && !std::isalnum(byte) &&
                             std::string_view(".-_'\"\\").find(c) == std::string_view::npos;
    // Repeats of the same byte are fine: 'a:b:c' yields ':', while '1;2,3' yields no hint.
    if (!punctuation || c == found) continue;
    if (found != 0) return {};  // two kinds: no single separator
    found = c;
  }
  if (found == 0) return {};
  const std::string shown(1, found);
  std::string hint =
      "; for names separated by '" + shown + "' use --format names --separator '" + shown + "'";
  if (found == ',' || found == ';') hint += ", for a header and rows of 0/1 --format onehot";
  return hint;
}

std::string located(const std::string& name, Position at) {
  return showName(name) + ':' + std::to_string(at.line) + ':' + std::to_string(at.column) + ": ";
}

}  // namespace apriori::data::formats
