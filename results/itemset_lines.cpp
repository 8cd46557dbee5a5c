#include "results/itemset_lines.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "results/itemset_file.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A token for a message: at most 24 characters, unprintable bytes as '?'.
std::string quote(std::string_view token) {
  std::string text = "\"";
  for (std::size_t i = 0; i < token.size() && i < 24; ++i) {
    const auto c = static_cast<unsigned char>(token[i]);
    text += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  }
  if (token.size() > 24) text += "...";
  return text + '"';
}

// A whole number from 0 to INT_MAX, or the reason it is not one. `what` is
// "item" or "support".
std::optional<std::string> parseNumber(std::string_view token, const char* what, int& value) {
  if (token.size() > 1 && token[0] == '-' && std::all_of(token.begin() + 1, token.end(), isDigit)) {
    return std::string("negative ") + what + " " + quote(token);
  }
  if (token.empty() || !std::all_of(token.begin(), token.end(), isDigit)) {
    return std::string(what) + " " + quote(token) + " is not a whole number";
  }
  std::int64_t number = 0;
  for (char c : token) {
    number = number * 10 + (c - '0');
    if (number > INT_MAX) {
      return std::string(what) + " " + quote(token) + " is beyond the largest allowed, " +
             std::to_string(INT_MAX);
    }
  }
  value = static_cast<int>(number);
  return std::nullopt;
}

// How the tokens of a line become items: numbers that are the items
// themselves (no labels), numbers that are labels, or names.
class ItemMap {
 public:
  explicit ItemMap(const ItemLabels* labels) : labels_(labels) {
    if (labels_ == nullptr || !labels_->numeric()) return;
    // Numeric labels are looked up by value, so that "007" finds item "7"
    // as the numbers of a file always have.
    values_.reserve(static_cast<std::size_t>(labels_->size()));
    bool identity = true;
    bool ascending = true;
    for (int i = 0; i < labels_->size(); ++i) {
      std::int64_t value = -1;
      const std::string_view label = labels_->label(i);
      std::from_chars(label.data(), label.data() + label.size(), value);
      identity = identity && value == i;
      ascending = ascending && (values_.empty() || value > values_.back());
      values_.push_back(value);
    }
    kind_ = identity ? Kind::identity : ascending ? Kind::ascending : Kind::hashed;
    if (kind_ == Kind::hashed) {
      for (int i = 0; i < labels_->size(); ++i) byValue_.emplace(values_[std::size_t(i)], i);
    }
    if (kind_ == Kind::identity) values_ = {};
  }

  bool names() const { return labels_ != nullptr && !labels_->numeric(); }

  // The item a number stands for, or -1 when none does.
  int ofNumber(int number) const {
    switch (kind_) {
      case Kind::raw:
        return number;
      case Kind::identity:
        return number < labels_->size() ? number : -1;
      case Kind::ascending: {
        const auto at = std::lower_bound(values_.begin(), values_.end(), number);
        return at != values_.end() && *at == number ? static_cast<int>(at - values_.begin()) : -1;
      }
      case Kind::hashed:
        break;
    }
    const auto at = byValue_.find(number);
    return at == byValue_.end() ? -1 : at->second;
  }

  int ofName(std::string_view token) const {
    const std::optional<int> item = labels_->find(token);
    return item ? *item : -1;
  }

 private:
  enum class Kind { raw, identity, ascending, hashed };
  const ItemLabels* labels_;
  Kind kind_ = Kind::raw;
  std::vector<std::int64_t> values_;
  std::unordered_map<std::int64_t, int> byValue_;
};

}  // namespace

// Cuts the bytes into lines (LF, CRLF or a lone CR; a CRLF may straddle two
// chunks) and files each line's itemset.
class ItemsetLines::Impl {
 public:
  Impl(const std::string& name, ReportedItemsets& out)
      : name_(name), out_(out), map_(out.labels()) {}

  // False once the input is refused; error() then says why.
  bool feed(std::string_view bytes) {
    std::size_t pos = 0;
    if (afterCr_ && !bytes.empty()) {
      if (bytes[0] == '\n') pos = 1;
      afterCr_ = false;
    }
    while (pos < bytes.size()) {
      const char* start = bytes.data() + pos;
      const std::size_t rest = bytes.size() - pos;
      const auto* lf = static_cast<const char*>(std::memchr(start, '\n', rest));
      const std::size_t scan = lf != nullptr ? static_cast<std::size_t>(lf - start) : rest;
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

  // The last line, when the input does not end with a line end.
  bool finish() {
    if (carry_.empty()) return true;
    const std::string last = std::move(carry_);
    carry_.clear();
    return line(last);
  }

  const std::string& error() const { return error_; }

 private:
  // A line's start whose end has not come yet.
  bool keep(std::string_view piece) {
    if (carry_.size() + piece.size() > kMaxItemsetLine) return tooLong();
    carry_.append(piece);
    return true;
  }

  bool take(std::string_view piece) {
    if (carry_.empty()) {
      if (piece.size() > kMaxItemsetLine) return tooLong();
      return line(piece);
    }
    if (!keep(piece)) return false;
    const std::string whole = std::move(carry_);
    carry_.clear();
    return line(whole);
  }

  bool tooLong() {
    error_ = name_ + ", line " + std::to_string(lineNumber_ + 1) + ": longer than " +
             std::to_string(kMaxItemsetLine >> 20) +
             " MiB; not an itemset file (one itemset a line, e.g. \"1 3 5 (2480)\")";
    return false;
  }

  bool fail(const std::string& why) {
    error_ = name_ + ", line " + std::to_string(lineNumber_) + ": " + why;
    return false;
  }

  bool line(std::string_view text) {
    ++lineNumber_;
    // A byte order mark, as some Windows tools write, is not part of the first line.
    if (lineNumber_ == 1 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    items_.clear();
    unknown_ = {};
    std::size_t open = 0;
    if (!(map_.names() ? namesBefore(text, open) : numbersBefore(text, open))) return false;
    if (open == std::string_view::npos) return true;  // a blank line
    int support = 0;
    if (auto error = parseSupport(text.substr(open + 1), support)) return fail(*error);
    if (unknown_.data() != nullptr) {
      out_.reject(lineNumber_,
                  "unknown item: " + quote(unknown_) + " is not an item of the transactions");
    } else {
      out_.add(items_, support, lineNumber_);
    }
    return true;
  }

  bool noSupport() {
    return fail(
        "no support in parentheses after the items (expected a line such as \"1 3 5 (2480)\")");
  }

  void noteItem(int item, std::string_view token) {
    if (item < 0 && unknown_.data() == nullptr) unknown_ = token;
    items_.push_back(item);
  }

  // The items before the first "(", in one pass; `open` is where it is, or
  // npos for a blank line.
  bool numbersBefore(std::string_view text, std::size_t& open) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t pos = 0;
    for (;;) {
      while (pos < n && isBlank(p[pos])) ++pos;
      if (pos == n) {
        if (!items_.empty()) return noSupport();
        open = std::string_view::npos;
        return true;
      }
      if (p[pos] == '(') break;
      const std::size_t start = pos;
      // Decimal digits are read on the way: the usual token needs no second look.
      unsigned value = 0;
      bool digits = true;
      for (; pos < n && !isBlank(p[pos]) && p[pos] != '('; ++pos) {
        const unsigned digit = static_cast<unsigned char>(p[pos]) - unsigned{'0'};
        digits = digits && digit <= 9;
        value = value * 10 + digit;
      }
      const std::string_view token = text.substr(start, pos - start);
      int number = static_cast<int>(value);
      if (!digits || token.size() > 9) {
        if (auto error = parseNumber(token, "item", number)) {
          // A line without a support is named as such, whatever its items.
          return text.find('(', pos) == std::string_view::npos ? noSupport() : fail(*error);
        }
      }
      noteItem(map_.ofNumber(number), token);
    }
    open = pos;
    return true;
  }

  // Names may hold "(": their support is the last parenthesised group.
  bool namesBefore(std::string_view text, std::size_t& open) {
    if (std::all_of(text.begin(), text.end(), isBlank)) {
      open = std::string_view::npos;
      return true;
    }
    open = text.rfind('(');
    if (open == std::string_view::npos) return noSupport();
    for (std::size_t pos = 0; pos < open;) {
      if (isBlank(text[pos])) {
        ++pos;
        continue;
      }
      std::size_t end = pos;
      while (end < open && !isBlank(text[end])) ++end;
      const std::string_view token = text.substr(pos, end - pos);
      noteItem(map_.ofName(token), token);
      pos = end;
    }
    return true;
  }

  // What follows "(": the support, ")" and nothing else but blanks.
  static std::optional<std::string> parseSupport(std::string_view rest, int& support) {
    std::size_t pos = 0;
    while (pos < rest.size() && isBlank(rest[pos])) ++pos;
    std::size_t end = pos;
    while (end < rest.size() && !isBlank(rest[end]) && rest[end] != ')') ++end;
    if (end == pos) {
      return end < rest.size() && rest[end] == ')' ? "no support between the parentheses"
                                                   : "no support after \"(\"";
    }
    const std::string_view token = rest.substr(pos, end - pos);
    if (token.size() <= 9 && std::all_of(token.begin(), token.end(), isDigit)) {
      support = 0;
      for (char c : token) support = support * 10 + (c - '0');
    } else if (auto error = parseNumber(token, "support", support)) {
      return error;
    }
    pos = end;
    while (pos < rest.size() && isBlank(rest[pos])) ++pos;
    if (pos == rest.size()) return "no \")\" after the support";
    if (rest[pos] != ')') {
      return "unexpected " + quote(rest.substr(pos)) + " after the support inside the parentheses";
    }
    ++pos;
    while (pos < rest.size() && isBlank(rest[pos])) ++pos;
    if (pos < rest.size()) return "unexpected " + quote(rest.substr(pos)) + " after the support";
    return std::nullopt;
  }

  const std::string& name_;
  ReportedItemsets& out_;
  ItemMap map_;
  std::string carry_;
  bool afterCr_ = false;
  std::int64_t lineNumber_ = 0;
  std::vector<int> items_;
  std::string_view unknown_;  // the first token of the line that is no item
  std::string error_;
};

ItemsetLines::ItemsetLines(const std::string& name, ReportedItemsets& out)
    : impl_(std::make_unique<Impl>(name, out)) {}
ItemsetLines::~ItemsetLines() = default;
bool ItemsetLines::feed(std::string_view bytes) { return impl_->feed(bytes); }
bool ItemsetLines::finish() { return impl_->finish(); }
const std::string& ItemsetLines::error() const { return impl_->error(); }
