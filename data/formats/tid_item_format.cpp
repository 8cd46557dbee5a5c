// Two columns a line, a transaction id and one item of it (the "single"
// layout of R and of database exports), split at blanks or at the separator
// (then quoted as in RFC 4180). The lines of one transaction need not be
// adjacent: transactions come out in the order their ids first appear, each
// with its items once. Blank lines are skipped, and so is the first line when
// it is a header (only when asked: a header cannot be told from data).
#include "data/formats/readers.h"
#include "data/formats/reading.h"

namespace apriori::data::formats::detail {
namespace {

class TidItemVisitor {
 public:
  TidItemVisitor(TidItemRows& rows, Tokenizer& tokenizer, const std::string& name, bool header,
                 char separator)
      : rows_(&rows), tokenizer_(&tokenizer), name_(&name), separator_(separator) {
    rows_->headerPending = header;
  }

  bool field(const Field& field) {
    const bool blank = field.text.empty() && !field.quoted;
    ++fields_;
    if (fields_ == 1) firstBlank_ = blank;
    if (rows_->headerPending) return true;
    if (fields_ == 1) {
      if (field.text.empty()) {
        emptyId_ = tokenizer_->position(field.at);  // maybe a blank line
      } else {
        tid_ = rows_->tids.intern(field.text);
        newTid_ = static_cast<std::size_t>(tid_) == rows_->tidLines.size();
        if (newTid_) rows_->tidLines.push_back(tokenizer_->position(field.at).line);
      }
      return true;
    }
    if (fields_ == 2) {
      if (firstBlank_ || tid_ < 0) return fail(emptyId_, "an empty transaction id");
      if (field.text.empty()) return fail(tokenizer_->position(field.at), "an empty item");
      const int before = rows_->items.size();
      const int item = rows_->items.intern(field.text);
      if (item == before) rows_->itemsAt.push_back(tokenizer_->position(field.at));
      if (newTid_) rows_->tidItems.push_back(item);
      rows_->pairTids.push_back(tid_);
      rows_->pairItems.push_back(item);
      return true;
    }
    return fail(tokenizer_->position(field.at),
                showToken(field.text) +
                    " is a third column; a tid-item line holds a transaction id and an item" +
                    (separator_ == 0 ? " (for names with blanks give --separator)" : ""));
  }

  bool lineEnd(const char* at) {
    const int fields = fields_;
    fields_ = 0;
    tid_ = -1;
    if (fields == 0 || (fields == 1 && firstBlank_)) return true;  // a blank line
    if (rows_->headerPending) {
      rows_->headerPending = false;
      return true;
    }
    if (fields == 1) {
      return fail(tokenizer_->position(at),
                  "a line of one column; a tid-item line holds a transaction id and an item");
    }
    return true;
  }

  std::string error;

 private:
  bool fail(Position at, const std::string& what) {
    error = located(*name_, at) + what;
    return false;
  }

  TidItemRows* rows_;
  Tokenizer* tokenizer_;
  const std::string* name_;
  char separator_;
  int fields_ = 0;
  bool firstBlank_ = false;
  int tid_ = -1;
  bool newTid_ = false;  // the line's id is met for the first time
  Position emptyId_;
};

}  // namespace

TidItemRows readTidItemRows(LineBlocks& blocks, const std::string& name, char separator,
                            bool header, LineCount count) {
  TidItemRows rows;
  Tokenizer tokenizer(Splitting{separator, separator != 0});
  tokenizer.startAtLine(count.first);
  TidItemVisitor visitor(rows, tokenizer, name, header, separator);
  rows.error = walkAll(blocks, tokenizer, visitor, name);
  if (count.lines != nullptr) *count.lines = tokenizer.lines() - count.first;
  return rows;
}

LoadedTransactions tidItemTransactions(TidItemRows& rows) {
  LoadedTransactions loaded;
  TransactionList& list = loaded.list;
  // The transactions in order of their ids' first appearance, each with its
  // items in file order until orderByName sorts them.
  const auto count = static_cast<std::size_t>(rows.tids.size());
  list.offsets.assign(count + 1, 0);
  for (const int tid : rows.pairTids) ++list.offsets[static_cast<std::size_t>(tid) + 1];
  for (std::size_t t = 0; t < count; ++t) list.offsets[t + 1] += list.offsets[t];
  std::vector<std::size_t> next(list.offsets.begin(), list.offsets.end() - 1);
  list.items.resize(rows.pairItems.size());
  for (std::size_t i = 0; i < rows.pairItems.size(); ++i) {
    list.items[next[static_cast<std::size_t>(rows.pairTids[i])]++] = rows.pairItems[i];
  }
  std::vector<int>().swap(rows.pairTids);
  std::vector<int>().swap(rows.pairItems);
  std::vector<int> rank;
  loaded.labels = orderByName(list, rows.items, &rank);
  loaded.firstSeen = byRank(rows.itemsAt, rank);
  loaded.rowLines = std::move(rows.tidLines);
  loaded.rowLineItems.reserve(rows.tidItems.size());
  for (const int item : rows.tidItems) {
    loaded.rowLineItems.push_back(rank[static_cast<std::size_t>(item)]);
  }
  return loaded;
}

LoadedTransactions readTidItem(LineBlocks& blocks, const std::string& name,
                               const FormatOptions& options) {
  TidItemRows rows = readTidItemRows(blocks, name, options.separator, options.header);
  if (!rows.error.empty()) {
    LoadedTransactions failed;
    failed.error = std::move(rows.error);
    return failed;
  }
  return tidItemTransactions(rows);
}

}  // namespace apriori::data::formats::detail
