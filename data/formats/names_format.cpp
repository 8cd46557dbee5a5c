// Named items: any tokens, one transaction a line. Blanks separate names, or
// with a separator each field (trimmed of blanks) is one name and empty
// fields are skipped; names are taken as they are, quotes included.
#include <new>

#include "data/formats/readers.h"
#include "data/formats/reading.h"

namespace formats::detail {
namespace {

class NamesVisitor {
 public:
  NamesVisitor(TransactionList& list, NameIndex& names, const std::string& name)
      : list_(&list), names_(&names), name_(&name) {}

  bool field(const Field& field) {
    if (!field.text.empty()) list_->items.push_back(names_->intern(field.text));
    return true;
  }

  bool lineEnd(const char*) {
    if (closeRow(*list_)) return true;
    error = tooManyLines(*name_);
    return false;
  }

  std::string error;

 private:
  TransactionList* list_;
  NameIndex* names_;
  const std::string* name_;
};

}  // namespace

LoadedTransactions readNames(LineBlocks& blocks, const std::string& name,
                             const FormatOptions& options, std::uint64_t bytesHint) {
  LoadedTransactions loaded;
  reserveFor(loaded.list, bytesHint);
  NameIndex names;
  Tokenizer tokenizer(Splitting{options.separator, false});
  NamesVisitor visitor(loaded.list, names, name);
  loaded.error = walkAll(blocks, tokenizer, visitor, name);
  if (loaded.ok()) loaded.labels = orderByName(loaded.list, names);
  return loaded;
}

}  // namespace formats::detail
