/*
 * Turns numbers, item labels and itemsets into the bytes of the text, csv and JSON outputs.
 * Quoting is layered: appendToken makes one label unambiguous, appendList joins tokens with
 * blanks, and appendCsvItemCell then quotes that finished list a second time as a csv field. JSON
 * strings take their own path, where utf8Sequence decides which bytes are copied and which are
 * replaced. The append functions only add to the end of the caller's string, so a line can be
 * built up piece by piece.
 */
#include "results/formatting.h"

#include <charconv>
#include <cmath>

#include "data/item_labels.h"

namespace apriori::results {

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The length of the well-formed UTF-8 sequence starting at text[at] (2 to 4
// bytes, by the table of the Unicode standard), or 0 when there is none.
std::size_t utf8Sequence(std::string_view text, std::size_t at) {
  // Unchecked, and unsigned so that bytes from 0x80 up compare as such; tail() checks the bound
  // before it reads.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const std::size_t left = text.size() - at;
  const unsigned char lead = byte(0);
  const auto tail = [&](std::size_t i) { return i < left && (byte(i) & 0xc0) == 0x80; };
  // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII. C3 A9 gives
  // 2; C3 at the end of the text gives 0.
  if (lead >= 0xc2 && lead <= 0xdf) return tail(1) ? 2 : 0;
  if (lead >= 0xe0 && lead <= 0xef) {
    if (!tail(1) || !tail(2)) return 0;
    if (lead == 0xe0 && byte(1) < 0xa0) return 0;  // overlong
    if (lead == 0xed && byte(1) > 0x9f) return 0;  // a surrogate
    return 3;
  }
  if (lead >= 0xf0 && lead <= 0xf4) {
    if (!tail(1) || !tail(2) || !tail(3)) return 0;
    if (lead == 0xf0 && byte(1) < 0x90) return 0;  // overlong
    if (lead == 0xf4 && byte(1) > 0x8f) return 0;  // beyond U+10FFFF
    return 4;
  }
  // ASCII, a stray continuation byte and leads above 0xf4 end here, so callers must deal with
  // ASCII before they call.
  return 0;
}

}  // namespace

// The error code of to_chars is not looked at: the longest value, -9223372036854775808, takes
// exactly the 20 characters of room. No terminating zero is written.
char* writeInteger(char* at, std::int64_t value) {
  return std::to_chars(at, at + kIntegerChars, value).ptr;
}

char* writeDouble(char* at, double value) {
  return std::to_chars(at, at + kDoubleChars, value).ptr;
}

void appendInteger(std::string& out, std::int64_t value) {
  char text[kIntegerChars];
  out.append(text, writeInteger(text, value));
}

void appendDouble(std::string& out, double value) {
  char text[kDoubleChars];
  out.append(text, writeDouble(text, value));
}

void appendJsonNumber(std::string& out, double value) {
  if (std::isfinite(value)) {
    appendDouble(out, value);
  } else {
    out += "null";
  }
}

// A backslash alone does not call for quotes: a\b is written as it is, and backslashes are doubled
// only inside a quoted token.
bool tokenNeedsQuotes(std::string_view label) {
  // Without quotes an empty label would leave nothing between two blanks and vanish from the list.
  if (label.empty()) return true;
  for (char ch : label) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7f || c == '"' || c == '(' || c == ')') return true;
  }
  return false;
}

void appendToken(std::string& out, std::string_view label) {
  if (!tokenNeedsQuotes(label)) {
    out += label;
    return;
  }
  out += '"';
  for (char ch : label) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        // Two digits even for small values, so that the escape has a fixed length: 0x01 becomes
        // \x01 and 0x7f becomes \x7f.
        if (isControl(c)) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

namespace {

void appendList(std::string& out, std::span<const int> items, const data::ItemLabels& labels,
                bool quoteArrow) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ' ';
    // Tested before the label is looked up, so an id outside the table never reaches
    // labels.label().
    if (items[i] < 0 || items[i] >= labels.size()) {
      appendInteger(out, items[i]);
    } else if (const std::string_view label = labels.label(items[i]); quoteArrow && label == "->") {
      // tokenNeedsQuotes finds nothing to quote in this label, so the rule side has to add the
      // quotes itself.
      out += "\"->\"";
    } else {
      appendToken(out, label);
    }
  }
}

}  // namespace

void appendItemList(std::string& out, std::span<const int> items, const data::ItemLabels& labels) {
  appendList(out, items, labels, false);
}

void appendRuleSide(std::string& out, std::span<const int> items, const data::ItemLabels& labels) {
  appendList(out, items, labels, true);
}

std::string showItemset(std::span<const int> items, const data::ItemLabels& labels) {
  std::string text = "{";
  appendItemList(text, items, labels);
  return text + '}';
}

bool csvNeedsQuotes(std::string_view field) {
  // front() and back() below must not be called on an empty field.
  if (field.empty()) return false;
  if (field.front() == ' ' || field.front() == '\t' || field.back() == ' ' ||
      field.back() == '\t') {
    return true;
  }
  return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

bool csvCellNeedsGuard(std::string_view firstToken) {
  // Leading ' are skipped so that a label which already looks guarded gets a guard of its own;
  // otherwise reading it back would drop a ' that belongs to it. An empty text or one of only '
  // needs none.
  const std::size_t start = firstToken.find_first_not_of('\'');
  if (start == std::string_view::npos) return false;
  switch (firstToken[start]) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      return true;
    default:
      return false;
  }
}

std::string_view csvCellUnguarded(std::string_view cell) {
  // Asks the writer's own question about what follows the first ', so both sides agree on which
  // cells carry a guard.
  if (cell.starts_with('\'') && csvCellNeedsGuard(cell.substr(1))) cell.remove_prefix(1);
  return cell;
}

void appendCsvItemCell(std::string& out, std::span<const int> items, const data::ItemLabels& labels,
                       CsvNames names) {
  std::string list;
  appendItemList(list, items, labels);
  // The whole list can stand in for its first token: only its leading ' and the byte after them
  // are looked at, and the blank between tokens is not one of the bytes that call for the guard.
  if (names == CsvNames::raw || !csvCellNeedsGuard(list)) {
    appendCsvField(out, list);
    return;
  }
  // Quoted whatever csvNeedsQuotes would say. The items -5 and a b make the list -5 "a b", and the
  // cell "'-5 ""a b""".
  out += "\"'";
  appendCsvQuotedInside(out, list);
  out += '"';
}

void appendCsvQuotedInside(std::string& out, std::string_view field) {
  for (char c : field) {
    out += c;
    if (c == '"') out += '"';
  }
}

void appendCsvField(std::string& out, std::string_view field) {
  if (!csvNeedsQuotes(field)) {
    out += field;
    return;
  }
  out += '"';
  appendCsvQuotedInside(out, field);
  out += '"';
}

// Must step through the bytes just as appendJsonString does, or the two would disagree on
// malformed names.
std::string jsonReadBack(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length =
        static_cast<unsigned char>(bytes[at]) < 0x80 ? 1 : utf8Sequence(bytes, at);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Only one byte is passed over, so the next one gets its own chance to start a sequence: E2
      // 82 41 becomes two replacement characters and then A.
      ++at;
    } else {
      out.append(bytes.substr(at, length));
      at += length;
    }
  }
  return out;
}

void appendJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  std::size_t at = 0;
  while (at < bytes.size()) {
    const char ch = bytes[at];
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      const std::size_t length = utf8Sequence(bytes, at);
      if (length == 0) {
        // Written as an escape, where jsonReadBack writes the character's three bytes; a JSON
        // reader takes both as the same character.
        out += "\\ufffd";
        ++at;
      } else {
        out.append(bytes.substr(at, length));
        at += length;
      }
      continue;
    }
    // Past the byte before the switch, as each case below writes exactly one input byte, already
    // held in ch.
    ++at;
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (isControl(c)) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

}  // namespace apriori::results
