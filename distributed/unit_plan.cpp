#include "distributed/unit_plan.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "distributed/work_handout.h"

namespace apriori::distributed {
namespace {

double sum(std::span<const double> costs) {
  return std::accumulate(costs.begin(), costs.end(), 0.0);
}

// Works on the sizes' scale; `scale` turns a size into a unit's cost.
class Planner {
 public:
  Planner(double share, double piece, const ChildCosts& below, std::vector<PlannedUnit>& out)
      : share_(share), piece_(piece), below_(below), out_(out) {}

  // The sizes of the children of `path`, whose own size is `size`, or
  // empty when it is not cut.
  std::vector<double> children(const std::vector<int>& path, double size) const {
    if (!below_ || size <= kFarAboveShare * share_ || path.size() > kDeepestCut) return {};
    std::vector<double> sizes = below_(path);
    const double total = sum(sizes);
    if (sizes.empty() || total <= 0) return {};
    for (double& s : sizes) s *= size / total;
    return sizes;
  }

  // The node at `path`, its own itemsets and every child, in units of its
  // children of about a share each; a child far above a share cut in turn.
  void cut(std::vector<int>& path, std::span<const double> sizes, double scale) {
    const auto pieces = static_cast<int>(std::ceil(sum(sizes) / piece_));
    bool node = true;  // the node's own itemsets go first
    const auto emit = [&](int begin, int end) {
      const double size = sum(
          sizes.subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
      out_.push_back({{path, begin, end, node}, size * scale, true});
      node = false;
    };
    for (const BranchRange& range : unitRanges(sizes, std::max(2, pieces))) {
      int begin = range.begin;
      for (int j = range.begin; j < range.end; ++j) {
        path.push_back(j);
        const std::vector<double> below = children(path, sizes[static_cast<std::size_t>(j)]);
        path.pop_back();
        if (below.empty()) continue;
        // The node alone when its first child is cut.
        if (begin < j || node) emit(begin, j);
        path.push_back(j);
        cut(path, below, scale);
        path.pop_back();
        begin = j + 1;
      }
      if (begin < range.end) emit(begin, range.end);
    }
  }

 private:
  double share_;
  double piece_;
  const ChildCosts& below_;
  std::vector<PlannedUnit>& out_;
};

}  // namespace

std::vector<PlannedUnit> planUnits(std::span<const double> costs, std::span<const double> sizes,
                                   int units, const CutRule& rule, const ChildCosts& below) {
  if (sizes.size() != costs.size()) sizes = costs;
  std::vector<PlannedUnit> out;
  units = std::max(1, units);
  const double total = sum(sizes);
  Planner planner(total / std::max(1, rule.shares), total / std::max(1, rule.pieces), below, out);
  // Root branches in branch numbers: costs[k] is branch k + 1.
  const auto whole = [&](int begin, int end) {
    const double cost =
        sum(costs.subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
    out.push_back({{{}, begin + 1, end + 1, false}, cost, false});
  };
  for (const BranchRange& range : unitRanges(costs, units)) {
    int begin = range.begin;
    for (int k = range.begin; k < range.end; ++k) {
      std::vector<int> path{k + 1};
      const auto at = static_cast<std::size_t>(k);
      const std::vector<double> children = planner.children(path, sizes[at]);
      if (children.empty()) continue;
      if (begin < k) whole(begin, k);
      planner.cut(path, children, sizes[at] > 0 ? costs[at] / sizes[at] : 0);
      begin = k + 1;
    }
    if (begin < range.end) whole(begin, range.end);
  }
  return out;
}

}  // namespace apriori::distributed
