/*
 * Estimates the work below each child of a search node without delivering any itemset. It rebuilds
 * the classes from the root along the given path in its own workspace, so calls on one object must
 * not overlap. An empty result means no such node was built or it has no children.
 */
#include "mining/designs/eclat_branches.h"

#include <algorithm>

EclatBranches::EclatBranches(const EclatClass& root, int numRanks, std::uint32_t minSupport,
                             Target target, std::size_t maxSize, const FormRule& rule)
    : root_(root),
      minSupport_(minSupport),
      target_(target),
      maxSize_(maxSize),
      rule_(rule),
      ws_(numRanks) {}

std::vector<double> EclatBranches::childCosts(std::span<const int> path) const {
  // Nodes deeper than maxSize are never built, so neither are their children.
  if (path.size() >= maxSize_) return {};
  const Arena::Mark mark = ws_.arena.mark();
  struct Release {
    Arena& arena;
    Arena::Mark mark;
    ~Release() { arena.release(mark); }
  } release{ws_.arena, mark};
  // The classes along the path, built as the search builds them; only the
  // last one is read.
  std::vector<EclatClass> classes(path.size() + 1);
  classes[0] = root_;
  std::vector<int> perfect;
  for (std::size_t d = 0; d < path.size(); ++d) {
    const EclatClass& parent = classes[d];
    // The first step counts from 1 and later ones from 0, so a path starting with 0 yields no
    // costs.
    const int step = d == 0 ? path[0] - 1 : path[d];
    const int index = parent.firstExtension + step;
    if (step < 0 || index >= parent.count) return {};
    const ChildRequest request{&parent, index, target_ != Target::all, minSupport_, rule_};
    if (!buildChild(request, ws_, classes[d + 1], perfect)) return {};
  }
  const EclatClass& node = classes.back();
  std::vector<double> costs;
  const int count = node.count;
  for (int j = node.firstExtension; j < count; ++j) {
    // Support times the entries left from j on: supports 10, 8, 6 give 30, 16, 6.
    costs.push_back(static_cast<double>(node.entries[j].support) * static_cast<double>(count - j));
  }
  return costs;
}
