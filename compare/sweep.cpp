#include "compare/sweep.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <optional>

#include "mining/collect.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string describeRun(const Configuration& configuration, int repetition) {
  return describe(configuration) +
         (repetition == 0 ? ", warm-up run" : ", repetition " + std::to_string(repetition));
}

// Why a design threw, in one line.
std::string reason() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an unknown exception";
  }
}

}  // namespace

std::string describe(const Configuration& configuration) {
  return std::string(configuration.design->name) + ", " + std::to_string(configuration.threads) +
         (configuration.threads == 1 ? " thread" : " threads");
}

std::vector<Configuration> configurations(const SweepPlan& plan) {
  std::vector<Configuration> list;
  for (const Design* design : plan.designs) {
    if (design->name == kSerialDesign) {
      list.push_back({design, 1});
      continue;
    }
    for (int threads : plan.threads) list.push_back({design, threads});
  }
  return list;
}

std::vector<RunStep> runOrder(std::size_t configurationCount, int repeat) {
  std::vector<RunStep> order;
  for (int repetition = 0; repetition <= repeat; ++repetition) {
    for (std::size_t c = 0; c < configurationCount; ++c) order.push_back({c, repetition});
  }
  return order;
}

std::string firstDifference(const FrequentItemsets& expected, const FrequentItemsets& actual) {
  const std::size_t levels = std::max(expected.levels.size(), actual.levels.size());
  for (std::size_t k = 0; k < levels; ++k) {
    static const FrequentLevel kEmpty;
    const FrequentLevel& want = k < expected.levels.size() ? expected.levels[k] : kEmpty;
    const FrequentLevel& got = k < actual.levels.size() ? actual.levels[k] : kEmpty;
    const std::string size = std::to_string(k + 1) + "-itemset ";
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < want.count() || j < got.count()) {
      if (j == got.count()) return size + showItemset(want.itemset(i)) + " is missing";
      if (i == want.count()) return size + showItemset(got.itemset(j)) + " is extra";
      const auto a = want.itemset(i);
      const auto b = got.itemset(j);
      if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end())) {
        return size + showItemset(a) + " is missing";
      }
      if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end())) {
        return size + showItemset(b) + " is extra";
      }
      if (want.supports[i] != got.supports[j]) {
        return size + showItemset(a) + " has support " + std::to_string(got.supports[j]) +
               " instead of " + std::to_string(want.supports[i]);
      }
      ++i;
      ++j;
    }
  }
  return "the itemsets are the same but stored differently";
}

SweepResult runSweep(const TransactionList& data, std::int64_t minSupport, const SweepPlan& plan,
                     const SweepHooks& hooks) {
  SweepResult result;
  result.configurations = configurations(plan);
  result.failures.assign(result.configurations.size(), std::string());
  const std::vector<RunStep> order = runOrder(result.configurations.size(), plan.repeat);

  // The first result is kept whole so that a difference can be named.
  std::optional<FrequentItemsets> reference;
  std::string referenceRun;
  for (std::size_t done = 0; done < order.size(); ++done) {
    const RunStep step = order[done];
    const Configuration& configuration = result.configurations[step.configuration];
    std::string& failure = result.failures[step.configuration];
    if (!failure.empty()) continue;
    if (hooks.progress) hooks.progress(done, order.size(), configuration, step.repetition);

    RunRecord record{step.configuration, step.repetition};
    FrequentItemsets itemsets;
    try {
      // Each run builds its own layout, so only one is held at a time.
      const Clock::time_point built = Clock::now();
      const std::unique_ptr<Miner> layout =
          configuration.design->prepare(data, configuration.threads);
      record.layoutSeconds = secondsSince(built);
      MineParams params;
      params.minSupport = minSupport;
      params.threads = configuration.threads;
      CollectingReceiver receiver;
      const Clock::time_point mined = Clock::now();
      layout->mine(params, receiver);
      record.miningSeconds = secondsSince(mined);
      itemsets = receiver.result();
    } catch (...) {
      failure = reason();
      if (failure.empty()) failure = "failed without a message";
      if (hooks.failure) hooks.failure(configuration, failure);
      continue;
    }
    record.itemsets = itemsets.total();

    const std::uint64_t hash = resultHash(itemsets);
    if (!reference) {
      result.hash = hash;
      result.itemsets = record.itemsets;
      result.haveReference = true;
      referenceRun = describeRun(configuration, step.repetition);
      reference = std::move(itemsets);
    } else if (hash != result.hash || itemsets != *reference) {
      result.mismatch = describeRun(configuration, step.repetition) + ": " +
                        std::to_string(record.itemsets) + " itemsets where " + referenceRun +
                        " found " + std::to_string(result.itemsets) +
                        "; the first difference: " + firstDifference(*reference, itemsets);
      return result;
    }
    if (step.repetition > 0) result.runs.push_back(record);
  }
  return result;
}
