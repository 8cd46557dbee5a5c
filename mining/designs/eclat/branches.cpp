#include "mining/designs/eclat/branches.h"

#include <algorithm>
#include <cmath>

namespace apriori::mining {

namespace {

// Nodes below a node of support `support` whose children are entries
// [first, count) of `c`, taking its entries as independent within it: the
// search is exponential in how dense a class is, which a count of its
// entries does not see. Supports on a log scale, in `kSteps` steps from
// minSupport up to `support`. costs[j - first]: child j and all below it.
constexpr int kSteps = 128;

std::vector<double> independentCosts(const EclatClass& c, std::uint32_t support,
                                     std::uint32_t minSupport) {
  const int first = c.firstExtension, count = c.count;
  std::vector<double> costs;
  if (count <= first) return costs;
  const double range = std::log(static_cast<double>(support) / std::max(1u, minSupport));
  const auto step = [&](std::uint32_t s) {
    // Where a child of support s lands, counted down from the node's level.
    if (s < minSupport) return -1;
    if (range <= 0) return kSteps;
    const double at = std::log(static_cast<double>(s) / std::max(1u, minSupport)) / range;
    return std::clamp(static_cast<int>(std::floor(at * kSteps)), 0, kSteps);
  };
  // below[b]: nodes made by extending a set at level b with a rising run of
  // the entries after j (independent: each multiplies the support by its
  // density), filled from the last entry back.
  std::vector<double> below(kSteps + 1, 0.0), next(kSteps + 1, 0.0);
  costs.assign(static_cast<std::size_t>(count - first), 0.0);
  for (int j = count - 1; j >= first; --j) {
    const int drop = kSteps - step(c.entries[j].support);  // its density, as a drop in level
    costs[static_cast<std::size_t>(j - first)] = 1 + (drop <= kSteps ? below[kSteps - drop] : 0);
    for (int b = 0; b <= kSteps; ++b) {
      const int to = b - drop;
      next[static_cast<std::size_t>(b)] = below[static_cast<std::size_t>(b)] +
                                          (to >= 0 ? 1 + below[static_cast<std::size_t>(to)] : 0);
    }
    below.swap(next);
  }
  return costs;
}

bool cheapToLook(const EclatClass& c) { return c.form != EclatForm::tidLists; }

}  // namespace

EclatBranches::EclatBranches(const EclatClass& root, int numRanks, std::uint32_t transactions,
                             std::uint32_t minSupport, Target target, std::size_t maxSize,
                             const FormRule& rule)
    : root_(root),
      transactions_(transactions),
      minSupport_(minSupport),
      target_(target),
      maxSize_(maxSize),
      rule_(rule),
      ws_(numRanks) {}

bool EclatBranches::cheap() const { return cheapToLook(root_); }

std::vector<double> EclatBranches::childCosts(std::span<const int> path) const {
  // Nodes deeper than maxSize are never built, so neither are their children.
  if (path.size() >= maxSize_) return {};
  const Arena::Mark mark = ws_.arena.mark();
  struct Release {
    Arena& arena;
    Arena::Mark mark;
    ~Release() { arena.release(mark); }
  } release{ws_.arena, mark};
  // The classes along the path, built as the search builds them.
  std::vector<EclatClass> classes(path.size() + 1);
  classes[0] = root_;
  std::uint32_t support = transactions_;
  std::vector<int> perfect;
  for (std::size_t d = 0; d < path.size(); ++d) {
    const EclatClass& parent = classes[d];
    const int step = d == 0 ? path[0] - 1 : path[d];
    const int index = parent.firstExtension + step;
    if (step < 0 || index >= parent.count) return {};
    const ChildRequest request{&parent, index, target_ != Target::all, minSupport_, rule_};
    if (!buildChild(request, ws_, classes[d + 1], perfect)) return {};
    support = parent.entries[index].support;
  }
  const EclatClass& node = classes.back();
  std::vector<double> costs = independentCosts(node, support, minSupport_);
  if (!cheapToLook(node) || path.size() + 1 >= maxSize_) return costs;
  // Bitsets and diffsets: each child's own class costs a few words an
  // entry to build, and shows how dense the child is, where the node's
  // entries taken as independent would not.
  for (int j = node.firstExtension; j < node.count; ++j) {
    const Arena::Mark child = ws_.arena.mark();
    EclatClass sub;
    const std::size_t perfectBefore = perfect.size();
    const ChildRequest request{&node, j, target_ != Target::all, minSupport_, rule_};
    double cost = 0;
    if (buildChild(request, ws_, sub, perfect)) {
      cost = 1;
      for (double c : independentCosts(sub, node.entries[j].support, minSupport_)) cost += c;
    }
    costs[static_cast<std::size_t>(j - node.firstExtension)] = cost;
    perfect.resize(perfectBefore);
    ws_.arena.release(child);
  }
  return costs;
}

}  // namespace apriori::mining
