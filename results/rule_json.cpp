// The jsonl form of a rule file (results/rule_file.h): one JSON object a
// line with exactly the keys the writer gives, in any order. A small parser
// of just what such an object holds: strings (every escape, \u with
// surrogate pairs, decoded to UTF-8), numbers, null, and arrays of items.
#include <cctype>
#include <limits>

#include "results/rule_lines.h"

namespace {

// The four blanks JSON allows; std::isspace would also accept vertical tab and form feed.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The lead byte tells the length and each further byte carries six bits: 0xe9 gives c3 a9, and
// 0x20ac gives e2 82 ac. string() passes no surrogates and nothing above 0x10ffff, so four bytes
// are enough.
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

// A cursor over one line. The token methods skip blanks before what they read, and a failed one
// may leave pos_ partway, so the caller must give up on the line. Both the text and the problem
// string must outlive it.
class JsonLine {
 public:
  JsonLine(std::string_view text, std::string& problem) : text_(text), problem_(problem) {}

  void space() {
    while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
  }
  // Moves past blanks but leaves c itself unread, so it serves as a lookahead; expect() is what
  // consumes.
  bool at(char c) {
    space();
    return pos_ < text_.size() && text_[pos_] == c;
  }
  bool expect(char c, std::string_view where) {
    if (at(c)) {
      ++pos_;
      return true;
    }
    return fail(std::string("expected '") + c + "' " + std::string(where));
  }
  bool atEnd() {
    space();
    return pos_ == text_.size();
  }
  bool fail(const std::string& why) {
    // The first message is kept, so a general one from a caller does not replace it. The problem
    // string must therefore arrive empty.
    if (problem_.empty()) problem_ = "not a JSON rule object: " + why;
    return false;
  }

  // A string, decoded into `out`.
  bool string(std::string& out) {
    out.clear();
    if (!expect('"', "(a string)")) return false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      // The cast matters where char is signed: bytes of multi-byte UTF-8 would be negative and be
      // refused as control bytes. They are copied as they stand instead.
      if (static_cast<unsigned char>(c) < 0x20) return fail("a control byte inside a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash that ends the line leaves the loop and is reported as an unclosed string.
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

  // The text of a number (JSON's syntax: no "inf", no leading "+").
  bool number(std::string_view& out) {
    space();
    const std::size_t start = pos_;
    // Gathers a run of number characters without checking their order, so "1-2" comes out whole
    // and is left to the parser that receives the token. "inf" gives an empty run and fails here.
    while (pos_ < text_.size() &&
           (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '-' ||
            text_[pos_] == '+' || text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
    }
    out = text_.substr(start, pos_ - start);
    if (out.empty() || out[0] == '+') return fail("expected a number");
    return true;
  }

  // Reads nothing but blanks on a mismatch and sets no problem, so number() can be tried next. In
  // "nullx" the x is caught by the next expect().
  bool null() {
    space();
    if (text_.substr(pos_, 4) != "null") return false;
    pos_ += 4;
    return true;
  }

  // What comes next, for a message.
  std::string_view rest() const { return text_.substr(pos_); }

 private:
  bool hex4(std::uint32_t& code) {
    // Checked once up front, so the loop can index without testing the end. "00e9" gives 0xe9.
    if (pos_ + 4 > text_.size()) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const int v = hexValue(text_[pos_++]);
      if (v < 0) return false;
      code = code * 16 + static_cast<std::uint32_t>(v);
    }
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string& problem_;
};

// Continues the numbering of RuleValue: the measures are 0 to 5, then antecedent 6, consequent 7
// and support 8. One index thus serves seen, keyName() and, below kRuleValues, rule.values.
enum Key : std::size_t { kAntecedent = kRuleValues, kConsequent, kSupport, kKeys };

std::string_view keyName(std::size_t key) {
  switch (key) {
    case kAntecedent:
      return "antecedent";
    case kConsequent:
      return "consequent";
    case kSupport:
      return "support";
    default:
      return kRuleValueNames[key];
  }
}

}  // namespace

// Reads keys in the order they come, marks each in seen and checks at the end that none is absent.
// On false, rule may already hold the values read before the problem.
bool RuleLines::json(std::string_view line, ReadRule& rule, std::string& problem) {
  JsonLine in(line, problem);
  std::string key;
  bool seen[kKeys] = {};
  if (!in.expect('{', "at the start of the line")) return false;
  // Tested apart because the loop below expects a key at once.
  if (in.at('}')) return in.fail("an empty object");
  do {
    if (!in.string(key)) return false;
    std::size_t which = 0;
    while (which < kKeys && keyName(which) != key) ++which;
    if (which == kKeys) return in.fail("unknown key " + quoteToken(key));
    if (seen[which]) return in.fail("the key " + key + " twice");
    seen[which] = true;
    if (!in.expect(':', "after a key")) return false;
    if (which == kAntecedent || which == kConsequent) {
      std::vector<int>& out = which == kAntecedent ? rule.antecedent : rule.consequent;
      if (!in.expect('[', "(the items of the " + key + ")")) return false;
      if (!in.at(']')) {
        do {
          // A comma commits the loop to another item, so [1,] fails in number(). Quoted and bare
          // items reach items_.add() as the same text: "5" and 5 do not differ there.
          std::string_view token;
          if (in.at('"')) {
            if (!in.string(scratch_)) return false;
            token = scratch_;
          } else if (!in.number(token)) {
            return false;
          }
          if (!items_.add(token, out, problem)) return false;
        } while (in.at(',') && in.expect(',', ""));
      }
      if (!in.expect(']', "after the items of the " + key)) return false;
    } else if (which == kConviction && in.null()) {
      rule.values[kConviction] = std::numeric_limits<double>::infinity();
    } else {
      std::string_view token;
      if (!in.number(token)) return in.fail("the " + key + " is not a number");
      const bool parsed = which == kSupport ? parseRuleSupport(token, rule.support)
                                            : parseRuleValue(token, rule.values[which]);
      if (!parsed) {
        // Set directly, without the prefix of fail(): the token was read, but its value does not
        // suit the key.
        problem = key + " " + quoteToken(token) +
                  (which == kSupport ? " is not a whole number" : " is not a number");
        return false;
      }
    }
  } while (in.at(',') && in.expect(',', ""));
  if (!in.expect('}', "after the last value")) return false;
  if (!in.atEnd()) return in.fail("text after the object: " + quoteToken(in.rest()));
  // Unknown and repeated keys are already refused, so only absence is left to test. The first gap
  // in Key order is named: {"support":5} reports relativeSupport.
  for (std::size_t which = 0; which < kKeys; ++which) {
    if (!seen[which]) return in.fail("no key " + std::string(keyName(which)));
  }
  rule.hasRelativeSupport = true;
  return true;
}
