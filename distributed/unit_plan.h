// The units one eclat search is cut into for the processes (work_handout.h):
// consecutive root branches of about equal estimated cost; and a branch
// whose estimate is far above a unit's share, which would keep one process
// busy while the others idle, cut into units of consecutive children of its
// own (its second level), a child still that large into its children in
// turn. The units in their order are the one-process walk's output in its
// order.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "mining/designs/eclat/branches.h"

namespace apriori::distributed {

struct PlannedUnit {
  mining::EclatUnit unit;
  double cost = 0;     // estimated
  bool split = false;  // from a branch cut finer
};

// The estimated costs of the children of the node `path` leads to (as
// EclatUnit::path), in the walk's order; empty: none, or not to be cut.
using ChildCosts = std::function<std::vector<double>(std::span<const int> path)>;

// A branch is cut finer from this many units' shares on, and no more than
// this many levels down.
inline constexpr double kFarAboveShare = 8.0;
inline constexpr std::size_t kDeepestCut = 3;

// Which branches are cut finer, and how finely: a branch above
// kFarAboveShare shares of 1 / `shares` of the whole is cut into units of
// about 1 / `pieces` of it.
struct CutRule {
  int shares = 16;
  int pieces = 16;
};

// The units of the root's branches 1, 2, ... of estimated `costs`, about
// `units` of them (unitRanges in work_handout.h) but for the branches cut
// finer with `below` (none when it is empty), in the walk's order. Which
// branches are cut, and how finely, follows `sizes` when given (one a
// branch, on the scale of `below`'s), else `costs`, by `rule`; the units
// of a branch cut finer share its cost.
std::vector<PlannedUnit> planUnits(std::span<const double> costs, std::span<const double> sizes,
                                   int units, const CutRule& rule, const ChildCosts& below);

}  // namespace apriori::distributed
