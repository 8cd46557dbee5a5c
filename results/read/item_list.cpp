/*
 * Turns tokens into item numbers and appends them to the caller's list. A cell loses its guard and
 * goes to read, which cuts one token at a time and hands it to add for the lookup. The first
 * failure is passed up at once with its reason, and items appended before it stay in the list
 * unless the guarded path of cell takes them back.
 */
#include "results/read/item_list.h"

#include <optional>

#include "results/read/blanks.h"

namespace apriori::results {

ItemListReader::Result ItemListReader::add(std::string_view token, std::vector<int>& out,
                                           std::string& problem, bool json) const {
  int item = -1;
  if (tokens_.names()) {
    item = json ? tokens_.ofJsonName(token) : tokens_.ofName(token);
    if (item == -2) {
      problem = "ambiguous item: " + quoteToken(token) +
                " stands for several names whose bytes that are not UTF-8 jsonl writes as "
                "U+FFFD; check these data in text or csv";
      return Result::unknown;
    }
  } else if (const std::optional<int> number = wholeNumber(token)) {
    item = tokens_.ofNumber(*number);
  } else {
    problem = "item " + quoteToken(token) + " is not a whole number";
    return Result::malformed;
  }
  if (item < 0) {
    problem = "unknown item: " + quoteToken(token) + " is not an item of the transactions";
    return Result::unknown;
  }
  out.push_back(item);
  return Result::ok;
}

ItemListReader::Result ItemListReader::read(std::string_view text, std::size_t& pos, bool arrow,
                                            std::vector<int>& out, std::string& problem) {
  for (;;) {
    pos = skipBlanks(text, pos);
    if (pos == text.size() || (arrow && text[pos] == '(')) return Result::ok;
    const bool quoted = text[pos] == '"';
    // The token may be a view into scratch_, which the next quoted token overwrites, so it is used
    // up within this turn.
    const std::optional<std::string_view> token =
        readToken(text, pos, arrow ? '(' : '\0', scratch_, problem);
    if (!token) return Result::malformed;
    if (pos < text.size() && !isBlank(text[pos]) && !(arrow && text[pos] == '(')) {
      problem = "no blank after the item " + quoteToken(text.substr(0, pos));
      return Result::malformed;
    }
    // Only a bare -> is the arrow, a quoted one is an item; the token is two bytes long, so
    // stepping back two lands on its dash.
    if (arrow && !quoted && *token == "->") {
      pos -= 2;  // the caller finds the arrow
      return Result::ok;
    }
    if (const Result result = add(*token, out, problem); result != Result::ok) return result;
  }
}

ItemListReader::Result ItemListReader::cell(std::string_view cell, CsvNames names,
                                            std::vector<int>& out, std::string& problem) {
  std::size_t pos = 0;
  const std::string_view unguarded = names == CsvNames::raw ? cell : csvCellUnguarded(cell);
  // Equal sizes mean that no guard was removed, so one reading is enough.
  if (unguarded.size() == cell.size()) return read(cell, pos, false, out, problem);
  const std::size_t before = out.size();
  const Result result = read(unguarded, pos, false, out, problem);
  if (result == Result::ok) return result;
  std::string first = std::move(problem);
  problem.clear();
  // Drops what the failed first attempt appended, so the second one starts from the same list.
  out.resize(before);
  pos = 0;
  if (read(cell, pos, false, out, problem) == Result::ok) return Result::ok;
  out.resize(before);
  // When both readings fail, the reason from the unguarded one is reported.
  problem = std::move(first);
  return result;
}

}  // namespace apriori::results
