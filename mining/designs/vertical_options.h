// What the vertical design (vertical.h) may be told and what it tells back:
// how its levels are counted, and what a mining chose.
#pragma once

#include <cstddef>
#include <vector>

#include "mining/designs/vertical_sets.h"

namespace apriori::mining {

enum class VerticalMethod { automatic, rows, intersection };

struct VerticalOptions {
  SetForm sets = SetForm::automatic;  // forms of the itemsets' sets built from level 2 on
  VerticalMethod method = VerticalMethod::automatic;
  // Most pair counts in one summed band (several processes; see
  // vertical_pairs.h); tests make it small to cut level 2 into many bands.
  std::size_t bandPairs = std::size_t{1} << 22;
};

// What a mining chose, for tests and reports.
struct VerticalTrace {
  VerticalMethod method = VerticalMethod::automatic;  // the method taken, if level 2 was counted
  // Per level from 2: how many sets of its itemsets were built as bitsets and
  // how many as tid lists (while counting the next level).
  std::vector<std::size_t> bitsetSets, tidListSets;
};

}  // namespace apriori::mining
