// Two columns a line, a transaction id and one item of it (the "single"
// layout of R and of database exports), split at blanks or at the separator
// (then quoted as in RFC 4180). The lines of one transaction need not be
// adjacent: transactions come out in the order their ids first appear, each
// with its items once. Blank lines are skipped, and so is the first line when
// it is a header (only when asked: a header cannot be told from data).
#include "data/formats/readers.h"
#include "data/formats/reading.h"

namespace formats::detail {
namespace {

class TidItemVisitor {
 public:
  TidItemVisitor(Tokenizer& tokenizer, const std::string& name, bool header, char separator)
      : tokenizer_(&tokenizer), name_(&name), header_(header), separator_(separator) {}

  bool field(const Field& field) {
    const bool blank = field.text.empty() && !field.quoted;
    ++fields_;
    if (fields_ == 1) firstBlank_ = blank;
    if (header_) return true;
    if (fields_ == 1) {
      if (field.text.empty()) {
        emptyId_ = tokenizer_->position(field.at);  // maybe a blank line
      } else {
        tid_ = tids_.intern(field.text);
        newTid_ = static_cast<std::size_t>(tid_) == tidLines.size();
        if (newTid_) tidLines.push_back(tokenizer_->position(field.at).line);
      }
      return true;
    }
    if (fields_ == 2) {
      if (firstBlank_ || tid_ < 0) return fail(emptyId_, "an empty transaction id");
      if (field.text.empty()) return fail(tokenizer_->position(field.at), "an empty item");
      const int before = items.size();
      const int item = items.intern(field.text);
      if (item == before) itemsAt.push_back(tokenizer_->position(field.at));
      if (newTid_) tidItems.push_back(item);
      pairTids_.push_back(tid_);
      pairItems_.push_back(item);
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
    if (header_) {
      header_ = false;
      return true;
    }
    if (fields == 1) {
      return fail(tokenizer_->position(at),
                  "a line of one column; a tid-item line holds a transaction id and an item");
    }
    return true;
  }

  // The transactions in order of their ids' first appearance, with the ids
  // of `items`.
  void build(TransactionList& list) const {
    const std::size_t count = static_cast<std::size_t>(tids_.size());
    list.offsets.assign(count + 1, 0);
    for (const int tid : pairTids_) ++list.offsets[static_cast<std::size_t>(tid) + 1];
    for (std::size_t t = 0; t < count; ++t) list.offsets[t + 1] += list.offsets[t];
    std::vector<std::size_t> next(list.offsets.begin(), list.offsets.end() - 1);
    list.items.resize(pairItems_.size());
    for (std::size_t i = 0; i < pairItems_.size(); ++i) {
      list.items[next[static_cast<std::size_t>(pairTids_[i])]++] = pairItems_[i];
    }
  }

  NameIndex items;
  std::vector<Position> itemsAt;       // where each item's name first stands
  std::vector<std::int64_t> tidLines;  // the line each transaction first stands on
  std::vector<int> tidItems;           // and the item named there
  std::string error;

 private:
  bool fail(Position at, const std::string& what) {
    error = located(*name_, at) + what;
    return false;
  }

  Tokenizer* tokenizer_;
  const std::string* name_;
  bool header_;  // the header line is still to come
  char separator_;
  NameIndex tids_;
  std::vector<int> pairTids_;   // line by line: the transaction
  std::vector<int> pairItems_;  // and the item
  int fields_ = 0;
  bool firstBlank_ = false;
  int tid_ = -1;
  bool newTid_ = false;  // the line's id is met for the first time
  Position emptyId_;
};

}  // namespace

LoadedTransactions readTidItem(LineBlocks& blocks, const std::string& name,
                               const FormatOptions& options) {
  LoadedTransactions loaded;
  Tokenizer tokenizer(Splitting{options.separator, options.separator != 0});
  TidItemVisitor visitor(tokenizer, name, options.header, options.separator);
  loaded.error = walkAll(blocks, tokenizer, visitor, name);
  if (!loaded.ok()) return loaded;
  visitor.build(loaded.list);
  std::vector<int> rank;
  loaded.labels = orderByName(loaded.list, visitor.items, &rank);
  loaded.firstSeen = byRank(visitor.itemsAt, rank);
  loaded.rowLines = std::move(visitor.tidLines);
  loaded.rowLineItems.reserve(visitor.tidItems.size());
  for (const int item : visitor.tidItems) {
    loaded.rowLineItems.push_back(rank[static_cast<std::size_t>(item)]);
  }
  return loaded;
}

}  // namespace formats::detail
