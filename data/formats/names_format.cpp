// Named items: any tokens, one transaction a line. Blanks separate names, or
// with a separator each field (trimmed of blanks) is one name and empty
// fields are skipped; names are taken as they are, quotes included.
#include <new>

#include "data/formats/readers.h"
#include "data/formats/reading.h"

namespace apriori::data::formats::detail {
namespace {

class NamesVisitor {
 public:
  NamesVisitor(NameRows& rows, Tokenizer& tokenizer, const std::string& name)
      : rows_(&rows), tokenizer_(&tokenizer), name_(&name) {}

  bool field(const Field& field) {
    if (field.text.empty()) return true;
    const int id = rows_->names.intern(field.text);
    if (static_cast<std::size_t>(id) == rows_->firstSeen.size()) {
      rows_->firstSeen.push_back(tokenizer_->position(field.at));
    }
    rows_->list.items.push_back(id);
    return true;
  }

  bool lineEnd(const char*) {
    if (closeRow(rows_->list)) return true;
    error = tooManyLines(*name_);
    return false;
  }

  std::string error;

 private:
  NameRows* rows_;
  Tokenizer* tokenizer_;
  const std::string* name_;
};

}  // namespace

NameRows readNameRows(LineBlocks& blocks, const std::string& name, char separator,
                      std::uint64_t bytesHint, LineCount count) {
  NameRows rows;
  reserveFor(rows.list, bytesHint);
  Tokenizer tokenizer(Splitting{separator, false});
  tokenizer.startAtLine(count.first);
  NamesVisitor visitor(rows, tokenizer, name);
  rows.error = walkAll(blocks, tokenizer, visitor, name);
  if (count.lines != nullptr) *count.lines = tokenizer.lines() - count.first;
  return rows;
}

LoadedTransactions readNames(LineBlocks& blocks, const std::string& name,
                             const FormatOptions& options, std::uint64_t bytesHint) {
  NameRows rows = readNameRows(blocks, name, options.separator, bytesHint);
  LoadedTransactions loaded;
  loaded.error = std::move(rows.error);
  if (!loaded.ok()) return loaded;
  std::vector<int> rank;
  loaded.labels = orderByName(rows.list, rows.names, &rank);
  loaded.list = std::move(rows.list);
  loaded.firstSeen = byRank(rows.firstSeen, rank);
  return loaded;
}

}  // namespace apriori::data::formats::detail
