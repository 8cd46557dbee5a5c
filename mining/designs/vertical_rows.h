// Counting from the transactions' rows, the vertical design's way on sparse
// data: each transaction's frequent items as ranks (positions in the
// frequent items, ascending), rebuilt once from the frequent items' sets and
// kept for every level (a few bytes per occurrence of a frequent item).
//
// Candidates of a run of parents P + x with prefix P: each transaction t of
// set(P) is walked from P's last item on, and for each parent P + x it holds,
// the position after x is noted; then for each parent, each noted position
// is walked to the row's end, adding one to the candidate P + x + y for each
// partner y met. A transaction costs a step per item after P (and per item
// after x for each parent it holds), never a step per candidate: cheap when
// rows are short, however many candidates a level has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "mining/designs/vertical_groups.h"
#include "mining/designs/vertical_layout.h"

namespace apriori::mining::vertical_detail {

// Ranks are 2 bytes while there are fewer than 65,535 frequent items (half
// the rows to read), else 4.
template <class Rank>
struct RankRows {
  using value_type = Rank;
  static constexpr Rank kEnd = std::numeric_limits<Rank>::max();
  static constexpr std::uint32_t kNoRank = std::numeric_limits<std::uint32_t>::max();

  // With `tails` when level 2 walks them. Throws std::bad_alloc, also when
  // the rows would need 2^32 positions or more.
  RankRows(const VerticalLayout& layout, std::span<const int> frequent, bool tails);

  std::size_t numRanks = 0;    // the frequent items
  std::size_t longestRow = 0;  // entries, its end included
  // Row t is ranks[start[t], start[t + 1]), its last entry kEnd.
  std::vector<Rank> ranks;
  std::vector<std::uint32_t> start;
  // rankOf[item]: the item's rank, kNoRank for an infrequent item.
  std::vector<std::uint32_t> rankOf;
  // Rank r's occurrences, as the positions just after each:
  // tails[tailsBegin[r], tailsBegin[r + 1]) (when asked for). Level 2 walks
  // them, and level 3 the transactions of each first item.
  std::vector<std::size_t> tailsBegin;
  std::vector<std::uint32_t> tails;

  // The position of `rank` in row t, which holds it.
  std::uint32_t find(std::uint32_t t, std::uint32_t rank) const;
};

using FrequentRows = std::variant<RankRows<std::uint16_t>, RankRows<std::uint32_t>>;

// Rows needed for `frequent`: one rank per occurrence, one end per row; the
// rows take only fewer than 2^32.
std::size_t rowPositions(const VerticalLayout& layout, std::span<const int> frequent);
// The rows of the frequent items, in the smaller rank.
std::unique_ptr<FrequentRows> frequentRows(const VerticalLayout& layout,
                                           std::span<const int> frequent, bool tails);

std::unique_ptr<RunCounter> rowCounter(const VerticalLayout& layout, const FrequentRows& rows,
                                       SetForm form);
// Counts each run from the rows or by intersection (groupCounter), whichever
// its estimate says is cheaper (vertical_choose.cpp).
std::unique_ptr<RunCounter> choosingCounter(const VerticalLayout& layout, const FrequentRows& rows,
                                            SetForm form);

}  // namespace apriori::mining::vertical_detail
