#include "results/read/itemset_lines.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "results/read/blanks.h"
#include "results/read/form_sniff.h"
#include "results/read/item_tokens.h"
#include "results/read/itemset_file.h"
#include "results/read/itemset_rows.h"
#include "results/read/result_lines.h"
#include "results/read/text_lines.h"

namespace apriori::results {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A whole number from 0 to INT_MAX, or the reason it is not one. `what` is
// "item" or "support".
std::optional<std::string> parseNumber(std::string_view token, const char* what, int& value) {
  if (token.size() > 1 && token[0] == '-' && std::all_of(token.begin() + 1, token.end(), isDigit)) {
    return std::string("negative ") + what + " " + quoteToken(token);
  }
  if (token.empty() || !std::all_of(token.begin(), token.end(), isDigit)) {
    return std::string(what) + " " + quoteToken(token) + " is not a whole number";
  }
  std::int64_t number = 0;
  for (char c : token) {
    number = number * 10 + (c - '0');
    if (number > INT_MAX) {
      return std::string(what) + " " + quoteToken(token) + " is beyond the largest allowed, " +
             std::to_string(INT_MAX);
    }
  }
  value = static_cast<int>(number);
  return std::nullopt;
}

}  // namespace

// Files each line's itemset; the lines are cut by TextLines.
class ItemsetLines::Impl {
 public:
  Impl(const std::string& name, mining::ReportedItemsets& out, const ReadForm& form)
      : name_(name),
        out_(out),
        form_(form),
        map_(out.labels()),
        rows_(form, out.labels()),
        lines_(form.maxLine, [this](std::string_view text, std::int64_t number) {
          lineNumber_ = number;
          return line(text);
        }) {}

  // False once the input is refused; error() then says why.
  bool feed(std::string_view bytes) { return lines_.feed(bytes) || tooLong(); }
  // The last line, when the input does not end with a line end.
  bool finish() { return lines_.finish() || tooLong(); }

  const std::string& error() const { return error_; }

 private:
  // False, with the message when the line was too long.
  bool tooLong() {
    if (!lines_.tooLong()) return false;
    error_ = name_ + ", line " + std::to_string(lines_.lines() + 1) + ": longer than " +
             describeLineLimit(form_.maxLine) +
             "; not an itemset file (one itemset a line, e.g. \"1 3 5 (2480)\")";
    return false;
  }

  bool fail(const std::string& why) {
    error_ = name_ + ", line " + std::to_string(lineNumber_) + ": " + why;
    return false;
  }

  bool line(std::string_view text) {
    const bool blank = std::all_of(text.begin(), text.end(), isBlank);
    if (!sniffed_ && !blank) {
      sniffed_ = true;
      if (const std::string mismatch = formMismatch(text, form_.format, false); !mismatch.empty()) {
        error_ = name_ + ": " + mismatch;
        return false;
      }
    }
    if (form_.format == OutputFormat::text) return textLine(text);
    if (form_.format == OutputFormat::csv && lineNumber_ == 1) {
      if (text == ItemsetRows::kCsvHeader) return true;
      return fail("expected the header " + std::string(ItemsetRows::kCsvHeader));
    }
    return blank || row(text);
  }

  // A csv or jsonl row, judged against itself: its size and relative support.
  bool row(std::string_view text) {
    std::string problem;
    switch (rows_.parse(text, row_, problem)) {
      case ItemsetRows::Outcome::malformed:
        return fail(problem);
      case ItemsetRows::Outcome::unknown:
        out_.reject(lineNumber_, problem);
        return true;
      case ItemsetRows::Outcome::row:
        break;
    }
    if (row_.support > INT_MAX) {
      return fail("support " + std::to_string(row_.support) + " is beyond the largest allowed, " +
                  std::to_string(INT_MAX));
    }
    if (std::string why = rowMismatch(row_, form_.transactions, out_); !why.empty()) {
      out_.reject(lineNumber_, why);
      return true;
    }
    out_.add(row_.items, row_.support, lineNumber_);
    return true;
  }

  bool textLine(std::string_view text) {
    items_.clear();
    unknown_ = false;
    std::size_t open = 0;
    if (!(map_.names() ? namesBefore(text, open) : numbersBefore(text, open))) return false;
    if (open == std::string_view::npos) return true;  // a blank line
    int support = 0;
    if (auto error = parseSupport(text.substr(open + 1), support)) return fail(*error);
    if (unknown_) {
      out_.reject(lineNumber_, "unknown item: " + quoteToken(unknownToken_) +
                                   " is not an item of the transactions");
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
    if (item < 0 && !unknown_) {
      unknown_ = true;
      unknownToken_.assign(token);
    }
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

  // Names may hold "(": their support is the last parenthesised group. A
  // name written in quotes (one with a blank, a quote or a parenthesis, see
  // results/formatting.h) is read with its escapes undone; a token that
  // merely starts with a quote, as another tool may write a name, is taken
  // as it is when that is the name it matches.
  bool namesBefore(std::string_view text, std::size_t& open) {
    if (std::all_of(text.begin(), text.end(), isBlank)) {
      open = std::string_view::npos;
      return true;
    }
    open = text.rfind('(');
    if (open == std::string_view::npos) return noSupport();
    const std::string_view items = text.substr(0, open);
    for (std::size_t pos = 0; pos < open;) {
      if (isBlank(text[pos])) {
        ++pos;
        continue;
      }
      std::size_t end = pos;
      while (end < open && !isBlank(text[end])) ++end;
      const std::string_view bare = text.substr(pos, end - pos);
      if (text[pos] == '"' && quotedName(items, pos, bare)) continue;
      noteItem(map_.ofName(bare), bare);
      pos = end;
    }
    return true;
  }

  // A quoted name at items[pos], noted with `pos` moved past it; false to
  // take `bare` instead.
  bool quotedName(std::string_view items, std::size_t& pos, std::string_view bare) {
    std::size_t end = pos;
    std::string error;
    const std::optional<std::string_view> name = readToken(items, end, '\0', scratch_, error);
    if (!name || (end < items.size() && !isBlank(items[end]))) return false;
    const int item = map_.ofName(*name);
    if (item < 0 && map_.ofName(bare) >= 0) return false;
    noteItem(item, *name);
    pos = end;
    return true;
  }

  // What follows "(": the support, ")" and nothing else but blanks.
  static std::optional<std::string> parseSupport(std::string_view rest, int& support) {
    std::size_t pos = 0;
    pos = skipBlanks(rest, pos);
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
    pos = skipBlanks(rest, pos);
    if (pos == rest.size()) return "no \")\" after the support";
    if (rest[pos] != ')') {
      return "unexpected " + quoteToken(rest.substr(pos)) +
             " after the support inside the parentheses";
    }
    ++pos;
    pos = skipBlanks(rest, pos);
    if (pos < rest.size())
      return "unexpected " + quoteToken(rest.substr(pos)) + " after the support";
    return std::nullopt;
  }

  const std::string& name_;
  mining::ReportedItemsets& out_;
  ReadForm form_;
  ItemTokens map_;
  ItemsetRows rows_;
  ItemsetRow row_;
  bool sniffed_ = false;  // the first line that is not blank was looked at
  TextLines lines_;
  std::int64_t lineNumber_ = 0;
  std::string scratch_;  // a quoted name with its escapes undone
  std::vector<int> items_;
  bool unknown_ = false;      // some token of the line is no item
  std::string unknownToken_;  // the first such
  std::string error_;
};

ItemsetLines::ItemsetLines(const std::string& name, mining::ReportedItemsets& out,
                           const ReadForm& form)
    : impl_(std::make_unique<Impl>(name, out, form)) {}
ItemsetLines::~ItemsetLines() = default;
bool ItemsetLines::feed(std::string_view bytes) { return impl_->feed(bytes); }
bool ItemsetLines::finish() { return impl_->finish(); }
const std::string& ItemsetLines::error() const { return impl_->error(); }

}  // namespace apriori::results
