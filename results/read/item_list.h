// Reading back the item lists of results files (results/formatting.h): the
// text form of rules, and the item cells of csv itemsets and rules. Tokens
// separated by blanks, each bare or in double quotes with escapes, each
// turned into an item as results/read/item_tokens.h says.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "results/formatting.h"
#include "results/read/item_tokens.h"

namespace apriori::results {

class ItemListReader {
 public:
  enum class Result {
    ok,
    unknown,   // a token names no item of the transactions (the reason in `problem`)
    malformed  // not an item list: an unclosed quote, a bad escape, a bad number
  };

  // `labels` (may be null: items are numbers) must outlive this object.
  explicit ItemListReader(const data::ItemLabels* labels) : tokens_(labels) {}

  bool names() const { return tokens_.names(); }

  // Appends the item `token` names; `json`: a string read from jsonl, which
  // may stand for a name that is not UTF-8 (ItemTokens::ofJsonName).
  Result add(std::string_view token, std::vector<int>& out, std::string& problem,
             bool json = false) const;

  // The items of text[pos..], up to its end or (`arrow`) to a bare "->" or
  // a "(" outside quotes, appended to `out`; `pos` moves past what was read
  // (to the arrow or the parenthesis). Stops at the first token that is no
  // item.
  Result read(std::string_view text, std::size_t& pos, bool arrow, std::vector<int>& out,
              std::string& problem);

  // A csv cell of items, its quotes already undone. Unless `names` is raw, a
  // guarded cell (results/formatting.h) is read without its guard; when that
  // names no items and the cell as it is does (a raw file whose first name
  // starts with '), it is read as it is.
  Result cell(std::string_view cell, CsvNames names, std::vector<int>& out, std::string& problem);

 private:
  ItemTokens tokens_;
  std::string scratch_;  // a quoted token with its escapes undone
};

}  // namespace apriori::results
