#include "mining/rules/rule_generator.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <vector>

#include "mining/rules/top_rules.h"

namespace {

// Consequents are sets of positions within Z, one bit each.
using Mask = std::uint64_t;
constexpr std::size_t kMaxItems = 64;

Mask highestBit(Mask m) { return Mask{1} << (63 - std::countl_zero(m)); }

// Item supports looked up once: every rule with a one-item consequent needs one.
constexpr int kMaxCachedItem = 1 << 24;

class Generator {
 public:
  Generator(const FrequentSource& source, std::int64_t transactions, const RuleOptions& options,
            const std::function<void(const Rule&)>& emit)
      : source_(source), n_(transactions), options_(options), emit_(emit) {
    if (options.top) top_.emplace(options.top->count, options.top->by, transactions);
  }

  void itemset(std::span<const int> z, std::int64_t support);
  RuleOutcome finish();
  bool stopped() const { return outcome_.status != RuleStatus::complete; }

 private:
  bool tryRule(std::span<const int> z, std::int64_t both, Mask consequent);
  bool supportOf(std::span<const int> items, std::span<const int> z, std::int64_t& out);
  void offer(const Rule& rule);
  void stop(RuleStatus status, std::string message) {
    outcome_.status = status;
    outcome_.message = std::move(message);
  }

  const FrequentSource& source_;
  const std::int64_t n_;
  const RuleOptions& options_;
  const std::function<void(const Rule&)>& emit_;
  std::optional<TopRules> top_;
  RuleOutcome outcome_;
  std::uint64_t sinceStopAsked_ = 0;
  // Reused for every rule: no allocation once they have grown.
  std::vector<int> antecedent_, consequent_;
  std::vector<Mask> level_, next_, sorted_;
  std::vector<std::int64_t> itemSupport_;  // 0: not looked up yet
};

void Generator::itemset(std::span<const int> z, std::int64_t both) {
  if (stopped()) return;
  if (options_.stopRequested && ++sinceStopAsked_ % 64 == 0 && options_.stopRequested()) {
    stop(RuleStatus::interrupted, "stopped before all rules were written");
    return;
  }
  const std::size_t k = z.size();
  if (k < 2) return;
  if (both < 1 || both > n_) {
    stop(RuleStatus::badSource, "the frequent itemset " + showItemset(z) + " has support " +
                                    std::to_string(both) + ", not from 1 to the " +
                                    std::to_string(n_) + " transactions");
    return;
  }
  if (k > kMaxItems) {
    stop(RuleStatus::badSource, "the frequent itemset " + showItemset(z).substr(0, 60) +
                                    "...} has more than 64 items: too many to split into rules");
    return;
  }
  level_.clear();
  for (std::size_t i = 0; i < k; ++i) {
    if (tryRule(z, both, Mask{1} << i)) level_.push_back(Mask{1} << i);
    if (stopped()) return;
  }
  if (options_.singleConsequent) return;
  // level_ holds the consequents of size m that met the confidence, in
  // lexicographic order; joining two that share all but their last position
  // gives the candidates of size m + 1, in lexicographic order again.
  for (std::size_t m = 1; m + 1 < k && level_.size() >= 2; ++m) {
    next_.clear();
    sorted_.assign(level_.begin(), level_.end());
    std::sort(sorted_.begin(), sorted_.end());
    for (std::size_t i = 0; i < level_.size(); ++i) {
      const Mask a = level_[i];
      const Mask prefix = a ^ highestBit(a);
      for (std::size_t j = i + 1; j < level_.size(); ++j) {
        const Mask b = level_[j];
        if ((b ^ highestBit(b)) != prefix) break;
        const Mask candidate = a | b;
        // Removing either of the two last positions gives a or b; every
        // other subset one smaller must have met the confidence too.
        bool keep = true;
        for (Mask rest = prefix; rest != 0 && keep; rest &= rest - 1) {
          keep = std::binary_search(sorted_.begin(), sorted_.end(), candidate ^ (rest & -rest));
        }
        if (keep && tryRule(z, both, candidate)) next_.push_back(candidate);
        if (stopped()) return;
      }
    }
    level_.swap(next_);
  }
}

bool Generator::supportOf(std::span<const int> items, std::span<const int> z, std::int64_t& out) {
  const bool cached = items.size() == 1 && items[0] >= 0 && items[0] < kMaxCachedItem;
  if (cached && static_cast<std::size_t>(items[0]) < itemSupport_.size() &&
      itemSupport_[static_cast<std::size_t>(items[0])] != 0) {
    out = itemSupport_[static_cast<std::size_t>(items[0])];
    return true;
  }
  const std::optional<std::int64_t> found = source_.support(items);
  if (!found) {
    stop(RuleStatus::badSource, "the itemset " + showItemset(items) + ", part of the frequent " +
                                    showItemset(z) +
                                    ", is not among the frequent itemsets; rules need all of "
                                    "them, of every size");
    return false;
  }
  out = *found;
  if (cached) {
    const auto at = static_cast<std::size_t>(items[0]);
    if (at >= itemSupport_.size())
      itemSupport_.resize(std::max<std::size_t>(at + 1, 2 * itemSupport_.size()), 0);
    itemSupport_[at] = out;
  }
  return true;
}

bool Generator::tryRule(std::span<const int> z, std::int64_t both, Mask consequent) {
  antecedent_.clear();
  for (std::size_t i = 0; i < z.size(); ++i) {
    if (!(consequent >> i & 1)) antecedent_.push_back(z[i]);
  }
  std::int64_t x = 0;
  if (!supportOf(antecedent_, z, x)) return false;
  if (x < both || x > n_) {
    stop(RuleStatus::badSource, "the itemset " + showItemset(antecedent_) + " has support " +
                                    std::to_string(x) + ", below the " + std::to_string(both) +
                                    " of its superset " + showItemset(z) + " or above the " +
                                    std::to_string(n_) + " transactions");
    return false;
  }
  if (!meetsConfidence(options_.minConfidence, both, x)) return false;
  consequent_.clear();
  for (Mask rest = consequent; rest != 0; rest &= rest - 1) {
    consequent_.push_back(z[static_cast<std::size_t>(std::countr_zero(rest))]);
  }
  std::int64_t y = 0;
  if (!supportOf(consequent_, z, y)) return false;
  if (y < both || y > n_) {
    stop(RuleStatus::badSource, "the itemset " + showItemset(consequent_) + " has support " +
                                    std::to_string(y) + ", below the " + std::to_string(both) +
                                    " of its superset " + showItemset(z) + " or above the " +
                                    std::to_string(n_) + " transactions");
    return false;
  }
  if (!options_.minLift || meetsLift(*options_.minLift, both, x, y, n_)) {
    offer(Rule{antecedent_, consequent_, both, x, y});
  }
  return true;
}

void Generator::offer(const Rule& rule) {
  ++outcome_.matching;
  const std::optional<std::uint64_t>& most = options_.maxRules;
  if (top_) {
    if (most && options_.top->count > *most && outcome_.matching > *most) {
      stop(RuleStatus::tooMany, "more than " + std::to_string(*most) +
                                    " rules to write; lower --top or raise --max-rules");
      return;
    }
    top_->offer(rule);
    return;
  }
  if (most && outcome_.matching > *most) {
    stop(RuleStatus::tooMany, "more than " + std::to_string(*most) +
                                  " rules; raise --confidence or use --top (or raise --max-rules)");
    return;
  }
  emit_(rule);
  ++outcome_.written;
}

RuleOutcome Generator::finish() {
  if (top_ && !stopped()) {
    top_->drain([&](const Rule& rule) {
      emit_(rule);
      ++outcome_.written;
    });
  }
  return outcome_;
}

}  // namespace

RuleOutcome generateRules(const FrequentSource& source, std::int64_t transactions,
                          const RuleOptions& options,
                          const std::function<void(const Rule&)>& emit) {
  if (transactions < 1 || transactions > INT_MAX) {
    RuleOutcome outcome;
    outcome.status = RuleStatus::badSource;
    outcome.message = "rules need from 1 to " + std::to_string(INT_MAX) + " transactions, not " +
                      std::to_string(transactions);
    return outcome;
  }
  Generator generator(source, transactions, options, emit);
  source.forEach(
      [&](std::span<const int> items, std::int64_t support) { generator.itemset(items, support); });
  return generator.finish();
}
