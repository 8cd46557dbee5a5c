// What the format readers share besides the tokenizer: the walk over every
// block, the limits of a TransactionList, and the messages for failures that
// are not about one token.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "data/formats/line_blocks.h"
#include "data/formats/messages.h"
#include "data/formats/name_index.h"
#include "data/formats/tokenizer.h"
#include "data/item_labels.h"
#include "data/transaction_list.h"

namespace apriori::data::formats::detail {

// A walk over one block of a file: the lines before it, so that messages
// name the file's lines, and where to leave the number of lines it ended.
struct LineCount {
  std::int64_t first = 0;
  std::int64_t* lines = nullptr;
};

std::string outOfMemory(const std::string& name);
std::string tooManyLines(const std::string& name);
// A read error on the 0-based `line`.
std::string readFailure(const std::string& name, std::int64_t line, const std::string& cause);

// Room for a file of `bytes` (0: unknown): every item takes at least two bytes
// of it, so the item array never grows. Only the pages written are touched.
void reserveFor(TransactionList& list, std::uint64_t bytes);

// Ends the row being built; false when that would make more transactions
// than an int counts.
inline bool closeRow(TransactionList& list) {
  if (list.offsets.size() > static_cast<std::size_t>(INT_MAX)) return false;
  list.offsets.push_back(list.items.size());
  return true;
}

// The ids of `names` in the byte order of the names: rank[id] is an id's
// place in that order, labels[place] its name.
struct NameOrder {
  std::vector<int> rank;
  std::vector<std::string> labels;
};
NameOrder orderOfNames(const NameIndex& names);

// Rows built with the ids of `names` get ids in the order of the names'
// bytes instead, each row ascending without repeats; numItems is the number
// of names. Returns the labels (label(i) is the i-th name in that order).
// `rank`, when given, receives each old id's new id.
ItemLabels orderByName(TransactionList& list, const NameIndex& names,
                       std::vector<int>* rank = nullptr);

// `byId` (indexed by old id) reordered to be indexed by `rank[id]`.
template <class T>
std::vector<T> byRank(const std::vector<T>& byId, const std::vector<int>& rank) {
  std::vector<T> ordered(byId.size());
  for (std::size_t id = 0; id < byId.size(); ++id) {
    ordered[static_cast<std::size_t>(rank[id])] = byId[id];
  }
  return ordered;
}

// Walks every block with `visitor`, which has a member `std::string error`
// that it sets when it stops the walk. Returns the one line that says why the
// walk failed, or nothing.
template <class Visitor>
std::string walkAll(LineBlocks& blocks, Tokenizer& tokenizer, Visitor& visitor,
                    const std::string& name) {
  Block block;
  while (blocks.next(block)) {
    if (!tokenizer.walk(block.begin, block.end, block.last, visitor)) {
      if (!visitor.error.empty()) return visitor.error;
      return located(name, tokenizer.position(tokenizer.fault().at)) + tokenizer.fault().what;
    }
  }
  if (!blocks.error().empty()) return readFailure(name, tokenizer.lines(), blocks.error());
  return {};
}

}  // namespace apriori::data::formats::detail
