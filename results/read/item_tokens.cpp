/*
 * Resolves numbers and names to item indexes and reads the tokens they come from. The constructor
 * goes through numeric labels once and picks a lookup by their values, and ofNumber then follows
 * that choice. Names go through the labels' own search, with a map of jsonl spellings built late
 * for those that miss. On the text side, readToken cuts a token and wholeNumber converts it before
 * the lookup, while quoteToken words it for messages.
 */
#include "results/read/item_tokens.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "data/formats/messages.h"
#include "results/formatting.h"
#include "results/read/blanks.h"

namespace apriori::results {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

ItemTokens::ItemTokens(const data::ItemLabels* labels) : labels_(labels) {
  if (labels_ == nullptr || !labels_->numeric()) return;
  values_.reserve(static_cast<std::size_t>(labels_->size()));
  bool identity = true;
  bool ascending = true;
  for (int i = 0; i < labels_->size(); ++i) {
    // The -1 survives when from_chars cannot convert a label, and the valid check below then rules
    // out the table.
    std::int64_t value = -1;
    const std::string_view label = labels_->label(i);
    std::from_chars(label.data(), label.data() + label.size(), value);
    identity = identity && value == i;
    ascending = ascending && (values_.empty() || value > values_.back());
    values_.push_back(value);
  }
  // Labels 0, 1, 2 are identity and need no stored values; 3, 5, 900000 are ascending and binary
  // searched; 900000, 3 are hashed.
  kind_ = identity ? Kind::identity : ascending ? Kind::ascending : Kind::hashed;
  // Numbers not far apart (1 to 75, say) are looked up in a table by value.
  std::int64_t largest = -1;
  bool valid = true;
  for (std::int64_t value : values_) {
    largest = std::max(largest, value);
    valid = valid && value >= 0;
  }
  // The limit is the larger of 65536 and eight times the label count, which bounds the table's
  // memory: 10000 labels allow values below 80000.
  if (kind_ != Kind::identity && valid &&
      largest < std::max<std::int64_t>(std::int64_t{1} << 16, 8 * std::int64_t(values_.size()))) {
    kind_ = Kind::table;
    byIndex_.assign(static_cast<std::size_t>(largest + 1), -1);
    for (int i = 0; i < labels_->size(); ++i) byIndex_[std::size_t(values_[std::size_t(i)])] = i;
    values_ = {};
    return;
  }
  if (kind_ == Kind::hashed) {
    for (int i = 0; i < labels_->size(); ++i) byValue_.emplace(values_[std::size_t(i)], i);
  }
  if (kind_ == Kind::identity) values_ = {};
}

int ItemTokens::ofNumber(int number) const {
  switch (kind_) {
    case Kind::raw:
      return number;
    case Kind::identity:
      return number < labels_->size() ? number : -1;
    case Kind::table:
      return static_cast<std::size_t>(number) < byIndex_.size()
                 ? byIndex_[static_cast<std::size_t>(number)]
                 : -1;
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

int ItemTokens::ofName(std::string_view name) const {
  const std::optional<int> item = labels_->find(name);
  return item ? *item : -1;
}

int ItemTokens::ofJsonName(std::string_view name) const {
  const int item = ofName(name);
  if (item >= 0) return item;
  // Made at the first name that is no label, which files of UTF-8 names never have.
  if (!jsonNamesMade_) {
    // A flag is needed because the map stays empty when every label reads back unchanged, and an
    // emptiness test would then repeat the loop at each miss.
    jsonNamesMade_ = true;
    for (int i = 0; i < labels_->size(); ++i) {
      const std::string_view label = labels_->label(i);
      std::string read = jsonReadBack(label);
      if (read == label) continue;
      const auto [at, added] = byJsonName_.emplace(std::move(read), i);
      // A second label with the same reading makes it ambiguous, and a third leaves the -2 in
      // place.
      if (!added) at->second = -2;
    }
  }
  const auto at = byJsonName_.find(std::string(name));
  return at == byJsonName_.end() ? -1 : at->second;
}

std::string quoteToken(std::string_view token) {
  return '"' + data::formats::escapeShown(token, 24) + '"';
}

std::optional<int> wholeNumber(std::string_view token) {
  if (token.empty()) return std::nullopt;
  // Leading zeros may make a valid number long.
  std::size_t zeros = 0;
  while (zeros + 1 < token.size() && token[zeros] == '0') ++zeros;
  // One digit is left, so "000" becomes "0" and "007" becomes "7".
  token.remove_prefix(zeros);
  // Ten digits reach at most 9999999999, which the 64-bit sum holds; the check after the loop then
  // refuses 2147483648 and up.
  if (token.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

// The caller must pass a pos inside the text, as text[pos] is read at once. A quoted token is
// returned as a view of scratch and lasts only until that is changed.
std::optional<std::string_view> readToken(std::string_view text, std::size_t& pos, char stop,
                                          std::string& scratch, std::string& error) {
  const std::size_t start = pos;
  if (text[pos] != '"') {
    while (pos < text.size() && !isBlank(text[pos]) && (stop == '\0' || text[pos] != stop)) ++pos;
    return text.substr(start, pos - start);
  }
  scratch.clear();
  for (++pos; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '"') {
      ++pos;
      return std::string_view(scratch);
    }
    if (c != '\\') {
      scratch += c;
      continue;
    }
    // A backslash as the last byte leaves the loop and is reported as a missing closing quote.
    if (++pos == text.size()) break;
    switch (text[pos]) {
      case '"':
      case '\\':
        scratch += text[pos];
        break;
      case 't':
        scratch += '\t';
        break;
      case 'n':
        scratch += '\n';
        break;
      case 'r':
        scratch += '\r';
        break;
      case 'x': {
        // Both digits must lie inside the text; \x41 gives 4 * 16 + 1 = 65, the letter A.
        const int high = pos + 2 < text.size() ? hexDigit(text[pos + 1]) : -1;
        const int low = high >= 0 ? hexDigit(text[pos + 2]) : -1;
        if (low < 0) {
          error = "unknown escape in the quoted item " + quoteToken(text.substr(start)) +
                  " (\\x needs two hex digits)";
          return std::nullopt;
        }
        scratch += static_cast<char>(high * 16 + low);
        // This rests on the second digit, since the loop's own step moves past it.
        pos += 2;
        break;
      }
      default:
        error = "unknown escape \"\\" + std::string(1, text[pos]) + "\" in the quoted item " +
                quoteToken(text.substr(start));
        return std::nullopt;
    }
  }
  error = "the quoted item " + quoteToken(text.substr(start)) + " has no closing quote";
  return std::nullopt;
}

}  // namespace apriori::results
