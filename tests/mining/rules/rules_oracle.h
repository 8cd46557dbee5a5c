// The brute-force oracle of the rule tests: random small data held as one
// bit mask per transaction, every itemset's support counted directly, and
// every rule of every frequent itemset listed by trying each split.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "mining/frequent_itemsets.h"
#include "mining/rules/rule.h"

namespace rules_oracle {

struct Data {
  int items = 0;
  std::vector<std::uint32_t> rows;  // bit i: item i is in the transaction
  std::int64_t n() const { return static_cast<std::int64_t>(rows.size()); }
};

// Each item present with probability `density`; `everywhere` items (the
// first ones) are in every transaction, for the P(A) = 1 edge cases.
inline Data randomData(std::uint64_t seed, int transactions, int items, double density,
                       int everywhere = 0) {
  std::mt19937_64 rng(seed);
  std::bernoulli_distribution present(density);
  Data d;
  d.items = items;
  for (int t = 0; t < transactions; ++t) {
    std::uint32_t row = 0;
    for (int i = 0; i < items; ++i) {
      if (i < everywhere || present(rng)) row |= 1u << i;
    }
    d.rows.push_back(row);
  }
  return d;
}

inline std::int64_t count(const Data& d, std::uint32_t mask) {
  std::int64_t c = 0;
  for (std::uint32_t row : d.rows) c += (row & mask) == mask;
  return c;
}

inline std::vector<int> itemsOf(std::uint32_t mask) {
  std::vector<int> items;
  for (int i = 0; i < 32; ++i) {
    if (mask >> i & 1u) items.push_back(i);
  }
  return items;
}

// Every itemset of support >= minSupport, by size then lexicographic.
inline apriori::mining::FrequentItemsets frequent(const Data& d, std::int64_t minSupport) {
  std::vector<std::vector<int>> sets;
  for (std::uint32_t mask = 1; mask < (1u << d.items); ++mask) {
    if (count(d, mask) >= minSupport) sets.push_back(itemsOf(mask));
  }
  std::sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  apriori::mining::FrequentItemsets result;
  for (const std::vector<int>& s : sets) {
    if (result.levels.size() < s.size())
      result.levels.push_back(apriori::mining::FrequentLevel{static_cast<int>(s.size()), {}, {}});
    std::uint32_t mask = 0;
    for (int i : s) mask |= 1u << i;
    result.levels.back().add(s, count(d, mask));
  }
  return result;
}

// A rule held by value, comparable.
struct PlainRule {
  std::vector<int> antecedent, consequent;
  std::int64_t support = 0, antecedentSupport = 0, consequentSupport = 0;
  bool operator==(const PlainRule&) const = default;
};

inline PlainRule plain(const apriori::mining::Rule& r) {
  return {{r.antecedent.begin(), r.antecedent.end()},
          {r.consequent.begin(), r.consequent.end()},
          r.support,
          r.antecedentSupport,
          r.consequentSupport};
}

inline apriori::mining::Rule view(const PlainRule& r) {
  return {r.antecedent, r.consequent, r.support, r.antecedentSupport, r.consequentSupport};
}

// Every rule of every frequent itemset, in the documented order (Z by size
// then lexicographic, then consequent size, then consequent lexicographic),
// before any threshold.
inline std::vector<PlainRule> allRules(const Data& d, std::int64_t minSupport) {
  std::vector<PlainRule> rules;
  const apriori::mining::FrequentItemsets f = frequent(d, minSupport);
  for (const apriori::mining::FrequentLevel& level : f.levels) {
    for (std::size_t i = 0; i < level.count(); ++i) {
      std::uint32_t z = 0;
      for (int item : level.itemset(i)) z |= 1u << item;
      std::vector<PlainRule> ofZ;
      for (std::uint32_t y = (z - 1) & z; y != 0; y = (y - 1) & z) {
        const std::uint32_t x = z ^ y;
        if (x == 0) continue;
        ofZ.push_back({itemsOf(x), itemsOf(y), level.supports[i], count(d, x), count(d, y)});
      }
      std::sort(ofZ.begin(), ofZ.end(), [](const PlainRule& a, const PlainRule& b) {
        return a.consequent.size() != b.consequent.size()
                   ? a.consequent.size() < b.consequent.size()
                   : a.consequent < b.consequent;
      });
      rules.insert(rules.end(), ofZ.begin(), ofZ.end());
    }
  }
  return rules;
}

// The measures straight from their definitions in probabilities.
struct Direct {
  long double support, confidence, lift, leverage, conviction, zhang;
  bool convictionInfinite;
  // As mlxtend 0.25's association_rules computes them from relative supports.
  long double antecedentSupport, consequentSupport, representativity, jaccard, certainty,
      kulczynski;
};

inline Direct direct(const PlainRule& r, std::int64_t n) {
  const long double N = static_cast<long double>(n);
  const long double pxy = r.support / N, px = r.antecedentSupport / N, py = r.consequentSupport / N;
  Direct m{};
  m.support = pxy;
  m.confidence = static_cast<long double>(r.support) / r.antecedentSupport;
  m.lift = m.confidence / py;
  m.leverage = pxy - px * py;
  m.convictionInfinite = r.support == r.antecedentSupport && r.consequentSupport < n;
  m.conviction = r.consequentSupport == n ? 1.0L
                 : m.convictionInfinite   ? 0.0L
                                          : (1 - py) / (1 - m.confidence);
  const long double den = std::max(pxy * (1 - px), px * (py - pxy));
  m.zhang = r.antecedentSupport == n ? 0.0L : (pxy - px * py) / den;
  m.antecedentSupport = px;
  m.consequentSupport = py;
  m.representativity = 1;
  m.jaccard = pxy / (px + py - pxy);
  m.certainty = r.consequentSupport == n ? 0.0L : (m.confidence - py) / (1 - py);
  m.kulczynski = (pxy / px + pxy / py) / 2;
  return m;
}

// A measure as one division of two integers, for ranking: correctly
// rounded, so equal fractions give equal keys, and on data this small
// (denominators below 10^6) distinct fractions give distinct keys.
inline long double rankKey(apriori::mining::Measure m, const PlainRule& r, std::int64_t n) {
  const std::int64_t z = r.support, x = r.antecedentSupport, y = r.consequentSupport;
  const auto ratio = [](std::int64_t a, std::int64_t b) {
    return static_cast<long double>(a) / static_cast<long double>(b);
  };
  switch (m) {
    case apriori::mining::Measure::support:
      return ratio(z, n);
    case apriori::mining::Measure::confidence:
      return ratio(z, x);
    case apriori::mining::Measure::lift:
      return ratio(z * n, x * y);
    case apriori::mining::Measure::leverage:
      return ratio(n * z - x * y, n * n);
    case apriori::mining::Measure::conviction:
      if (y == n) return 1.0L;
      if (x == z) return std::numeric_limits<long double>::infinity();
      return ratio(x * (n - y), n * (x - z));
    case apriori::mining::Measure::zhang:
      if (x == n) return 0.0L;
      return ratio(n * z - x * y, std::max(z * (n - x), x * (y - z)));
    case apriori::mining::Measure::antecedentSupport:
      return ratio(x, n);
    case apriori::mining::Measure::consequentSupport:
      return ratio(y, n);
    case apriori::mining::Measure::representativity:
      return 1.0L;
    case apriori::mining::Measure::jaccard:
      return ratio(z, x + y - z);
    case apriori::mining::Measure::certainty:
      if (y == n) return 0.0L;
      return ratio(n * z - x * y, x * (n - y));
    case apriori::mining::Measure::kulczynski:
      return ratio(z * (x + y), 2 * x * y);
  }
  return 0;
}

// A measure at least p / q, decided by hand in integers: the measure's
// fraction written out for each one, cross-multiplied.
inline bool atLeast(apriori::mining::Measure m, const PlainRule& r, std::int64_t n, std::int64_t p,
                    std::int64_t q) {
  __extension__ typedef __int128 Wide;
  const Wide z = r.support, x = r.antecedentSupport, y = r.consequentSupport, all = n;
  Wide num = 0, den = 1;
  switch (m) {
    case apriori::mining::Measure::leverage:
      num = all * z - x * y, den = all * all;
      break;
    case apriori::mining::Measure::conviction:
      if (y == all) {
        num = 1;
      } else if (x == z) {
        return true;
      } else {
        num = x * (all - y), den = all * (x - z);
      }
      break;
    case apriori::mining::Measure::zhang:
      den = std::max(z * (all - x), x * (y - z));
      num = den == 0 ? 0 : all * z - x * y;
      if (den == 0) den = 1;
      break;
    case apriori::mining::Measure::antecedentSupport:
      num = x, den = all;
      break;
    case apriori::mining::Measure::consequentSupport:
      num = y, den = all;
      break;
    case apriori::mining::Measure::representativity:
      num = 1;
      break;
    case apriori::mining::Measure::jaccard:
      num = z, den = x + y - z;
      break;
    case apriori::mining::Measure::certainty:
      if (y != all) num = z * all - x * y, den = x * (all - y);
      break;
    case apriori::mining::Measure::kulczynski:
      num = z * (x + y), den = 2 * x * y;
      break;
    default:
      ADD_FAILURE() << "no hand fraction for this measure";
  }
  return num * q >= static_cast<Wide>(p) * den;
}

}  // namespace rules_oracle
