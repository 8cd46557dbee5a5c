// A one-hot table: a CSV whose first line names the items and whose every
// further line is one transaction, a cell per item: 1 or true (any case)
// holds the item, 0, false or an empty cell does not. Cells and names may be
// quoted as in RFC 4180; unquoted ones are trimmed of blanks. Blank lines are
// skipped. Every row has exactly as many cells as the header.
#include <algorithm>
#include <optional>

#include "data/formats/readers.h"
#include "data/formats/reading.h"

namespace apriori::data::formats::detail {
namespace {

bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c =
        text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// 1 or 0 for a cell's text, nothing when it is neither.
std::optional<bool> cellValue(std::string_view text) {
  if (text.empty() || text == "0" || equalsIgnoringCase(text, "false")) return false;
  if (text == "1" || equalsIgnoringCase(text, "true")) return true;
  return std::nullopt;
}

class OnehotVisitor {
 public:
  OnehotVisitor(TransactionList& list, std::vector<std::int64_t>& rowLines, Tokenizer& tokenizer,
                const std::string& name, const OnehotHeader* header)
      : list_(&list), rowLines_(&rowLines), tokenizer_(&tokenizer), name_(&name) {
    // The rows of a block after the header, which another walk read.
    if (header != nullptr) {
      inHeader_ = false;
      header_ = header->names;
      column_ = header->column;
      list_->numItems = header_.size();
    }
  }

  bool field(const Field& field) {
    const bool blank = field.text.empty() && !field.quoted;
    if (cells_ == 0) firstBlank_ = blank;
    ++cells_;
    return inHeader_ ? headerName(field, blank) : cell(field);
  }

  bool lineEnd(const char* at) {
    const bool blankLine = cells_ == 1 && firstBlank_;
    const int cells = cells_;
    cells_ = 0;
    if (blankLine) {
      list_->items.resize(list_->offsets.back());
      return true;
    }
    if (inHeader_) return endHeader();
    if (cells < header_.size()) {
      return fail(tokenizer_->position(at), "a row of " + std::to_string(cells) +
                                                " cells where the header has " +
                                                std::to_string(header_.size()));
    }
    const auto begin = list_->items.begin() + static_cast<std::ptrdiff_t>(list_->offsets.back());
    std::sort(begin, list_->items.end());
    rowLines_->push_back(tokenizer_->position(at).line);
    if (closeRow(*list_)) return true;
    error = tooManyLines(*name_);
    return false;
  }

  // The header's names, once it is read; the labels in id order.
  ItemLabels labels() { return std::move(labels_); }
  bool headerRead() const { return !inHeader_; }
  OnehotHeader header() const { return {header_, column_}; }
  // Where each item's name stands in the header, in id order.
  std::vector<Position> firstSeen() const { return byRank(headerAt_, column_); }

  std::string error;

 private:
  bool fail(Position at, const std::string& what) {
    error = located(*name_, at) + what;
    return false;
  }

  bool headerName(const Field& field, bool blank) {
    if (blank && cells_ == 1) {
      // Maybe a blank line; an empty first name is refused at the line's end.
      emptyFirstName_ = tokenizer_->position(field.at);
      return true;
    }
    if (cells_ == 2 && firstBlank_)
      return fail(emptyFirstName_, "an empty item name in the header");
    if (field.text.empty())
      return fail(tokenizer_->position(field.at), "an empty item name in the header");
    const int before = header_.size();
    const int id = header_.intern(field.text);
    if (id == before) headerAt_.push_back(tokenizer_->position(field.at));
    if (id < before) {
      return fail(tokenizer_->position(field.at),
                  "item " + showToken(field.text) + " is named twice in the header (columns " +
                      std::to_string(id + 1) + " and " + std::to_string(cells_) + ")");
    }
    return true;
  }

  bool endHeader() {
    inHeader_ = false;
    const std::vector<int> byName = header_.idsByName();
    column_.assign(byName.size(), 0);
    std::vector<std::string> names;
    names.reserve(byName.size());
    for (std::size_t r = 0; r < byName.size(); ++r) {
      column_[static_cast<std::size_t>(byName[r])] = static_cast<int>(r);
      names.emplace_back(header_.name(byName[r]));
    }
    list_->numItems = header_.size();
    labels_ = ItemLabels::names(std::move(names));
    return true;
  }

  bool cell(const Field& field) {
    const int column = cells_ - 1;
    if (column >= header_.size()) {
      return fail(tokenizer_->position(field.at),
                  "a row of more cells than the header's " + std::to_string(header_.size()));
    }
    const std::optional<bool> value = cellValue(field.text);
    if (!value) {
      return fail(tokenizer_->position(field.at),
                  showToken(field.text) + " is not 0, 1, true, false or empty (the cell of item " +
                      showToken(header_.name(column)) + ")");
    }
    if (*value) list_->items.push_back(column_[static_cast<std::size_t>(column)]);
    return true;
  }

  TransactionList* list_;
  std::vector<std::int64_t>* rowLines_;
  Tokenizer* tokenizer_;
  const std::string* name_;
  bool inHeader_ = true;
  NameIndex header_;                // column i names item header_.name(i)
  std::vector<Position> headerAt_;  // where column i's name stands
  std::vector<int> column_;         // the id of each column's item
  ItemLabels labels_;
  int cells_ = 0;            // fields of the line so far
  bool firstBlank_ = false;  // its first field is empty and unquoted
  Position emptyFirstName_;
};

}  // namespace

OnehotRows readOnehotRows(LineBlocks& blocks, const std::string& name, char separator,
                          const OnehotHeader* header, LineCount count) {
  OnehotRows rows;
  LoadedTransactions& loaded = rows.loaded;
  Tokenizer tokenizer(Splitting{separator != 0 ? separator : ',', true});
  tokenizer.startAtLine(count.first);
  OnehotVisitor visitor(loaded.list, loaded.rowLines, tokenizer, name, header);
  loaded.error = walkAll(blocks, tokenizer, visitor, name);
  if (count.lines != nullptr) *count.lines = tokenizer.lines() - count.first;
  if (!loaded.ok() || header != nullptr) return rows;
  rows.headerRead = visitor.headerRead();
  rows.header = visitor.header();
  loaded.labels = visitor.labels();
  loaded.firstSeen = visitor.firstSeen();
  return rows;
}

LoadedTransactions readOnehot(LineBlocks& blocks, const std::string& name,
                              const FormatOptions& options) {
  return std::move(readOnehotRows(blocks, name, options.separator, nullptr).loaded);
}

}  // namespace apriori::data::formats::detail
