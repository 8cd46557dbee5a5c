// One numbering of the items for every process. A file may call its items
// by numbers far apart (5 and 2000000000); the designs size per-item arrays
// by the largest number, so the processes first agree on the items the whole
// file holds (the union of every share's distinct items), each renumbers its
// share by rank in that union (order kept, so the itemsets and their order
// are the same), and rank 0 gives the result its own numbers back before it
// writes it: the output is byte for byte apriori-mine's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/item_labels.h"
#include "data/transaction_list.h"
#include "distributed/collective.h"

namespace apriori::distributed {

// The distinct items of `share`, ascending.
std::vector<int> distinctItems(const data::TransactionList& share);

// Two ascending lists of distinct items, merged without repeats.
std::vector<int> mergeItems(const std::vector<int>& a, const std::vector<int>& b);

// Collective: the distinct items of every process's share merged, the same
// in every process. Merged pairwise up a binary tree to rank 0 and then
// broadcast, so that no process holds more than about twice the union. A
// failure anywhere (memory) is agreed on: `error` is then the message of the
// lowest failing rank, the same in every process.
struct ItemUnion {
  std::vector<int> items;  // ascending
  std::string error;
};
ItemUnion agreeOnItems(const Communicator& comm, const data::TransactionList& share);

// True when `items` are 0, 1, ..., n - 1: renumbering changes nothing.
bool isIdentity(const std::vector<int>& items);

// Item x of `share` becomes its rank in `items`, which holds every item of
// the share; numItems becomes items.size().
void renumberItems(data::TransactionList& share, const std::vector<int>& items);

// The label table of the union: item i is called items[i].
data::ItemLabels unionLabels(const std::vector<int>& items);

}  // namespace apriori::distributed
