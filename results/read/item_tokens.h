// How the readers of results files (itemsets, rules) turn the tokens of an
// item list back into items: numbers that are the items themselves (no
// labels), numbers that are labels (looked up by value, so "007" finds item
// "7"), or names. And the quoted tokens of results/formatting.h read back:
// "whole milk", "a\"b", "\x01".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/item_labels.h"

namespace apriori::results {

class ItemTokens {
 public:
  // Without labels every whole number is an item. `labels` must outlive this.
  explicit ItemTokens(const data::ItemLabels* labels);

  // The items are called by names (not every label is a number).
  bool names() const { return labels_ != nullptr && !labels_->numeric(); }
  // The item a number stands for, or -1 when none does.
  int ofNumber(int number) const;
  // The item a name stands for, or -1 (names() only).
  int ofName(std::string_view name) const;
  // The item a name read from jsonl stands for: its label, or the one label
  // whose bytes that are not UTF-8 jsonl wrote as U+FFFD (results/
  // formatting.h); -1 for none, -2 when several labels read so.
  int ofJsonName(std::string_view name) const;

 private:
  enum class Kind { raw, identity, table, ascending, hashed };
  const data::ItemLabels* labels_;
  Kind kind_ = Kind::raw;
  std::vector<std::int64_t> values_;
  std::vector<int> byIndex_;  // value -> item, -1 for none (Kind::table)
  std::unordered_map<std::int64_t, int> byValue_;
  // Labels that are not well-formed UTF-8, as jsonl reads back: item, or -2.
  mutable std::unordered_map<std::string, int> byJsonName_;
  mutable bool jsonNamesMade_ = false;
};

// A token for a message: at most 24 bytes of it in double quotes, escaped as
// the transaction readers escape theirs (data/formats/messages.h): control
// bytes, a backslash and bytes that are not well-formed UTF-8 as \t, \\,
// \x01 ..., well-formed UTF-8 as it is.
std::string quoteToken(std::string_view token);

// A whole number from 0 to INT_MAX; nothing for any other text.
std::optional<int> wholeNumber(std::string_view token);

// A token of an item list starting at text[pos] (not a blank): a quoted one
// is read to its closing quote with its escapes undone into `scratch`, and
// `pos` moves past it; a bare one runs to the next blank or `stop` (a byte
// a bare token cannot hold in that format, or '\0' for none). Nothing, with
// the reason in `error`, for a quoted token that is not closed or holds an
// unknown escape.
std::optional<std::string_view> readToken(std::string_view text, std::size_t& pos, char stop,
                                          std::string& scratch, std::string& error);

}  // namespace apriori::results
