/*
 * Runs each configuration of a plan in turn, times it and checks its itemsets against those of the
 * first run that succeeded. The plan is expanded into configurations, and these into an ordered
 * list of steps that refer to them by index. A design that throws is dropped from the remaining
 * steps, while a differing result ends the whole sweep. Only then are the two results walked side
 * by side to name the difference.
 */
#include "compare/sweep.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <optional>

#include "mining/collect.h"
#include "pipeline/run.h"

namespace {

std::string describeRun(const Configuration& configuration, int repetition) {
  return describe(configuration) +
         (repetition == 0 ? ", warm-up run" : ", repetition " + std::to_string(repetition));
}

// Why a design threw, in one line.
std::string reason() {
  // Rethrows the exception being handled to sort it by type, so this may be called only from
  // inside a catch block; with no exception in flight, the bare throw would terminate the program.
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
    // An empty thread list yields no configuration for these designs, while the serial one above
    // still gets its single entry.
    for (int threads : plan.threads) list.push_back({design, threads});
  }
  return list;
}

std::vector<RunStep> runOrder(std::size_t configurationCount, int repeat) {
  std::vector<RunStep> order;
  // The bound is inclusive because repetition 0 is the warm-up: 2 configurations with repeat 2
  // give 6 steps, 0 1 0 1 0 1 by configuration index.
  for (int repetition = 0; repetition <= repeat; ++repetition) {
    for (std::size_t c = 0; c < configurationCount; ++c) order.push_back({c, repetition});
  }
  return order;
}

std::string firstDifference(const FrequentItemsets& expected, const FrequentItemsets& actual) {
  const std::size_t levels = std::max(expected.levels.size(), actual.levels.size());
  for (std::size_t k = 0; k < levels; ++k) {
    static const FrequentLevel kEmpty;
    // A level that one side lacks is read as an empty one, so its itemsets are reported as missing
    // or extra.
    const FrequentLevel& want = k < expected.levels.size() ? expected.levels[k] : kEmpty;
    const FrequentLevel& got = k < actual.levels.size() ? actual.levels[k] : kEmpty;
    const std::string size = std::to_string(k + 1) + "-itemset ";
    std::size_t i = 0;
    std::size_t j = 0;
    // Walks both lists like a merge, which relies on the itemsets of a level being in
    // lexicographic order on both sides. With {1,2}, {1,3} expected and only {1,3} found, {1,2}
    // sorts before {1,3} and is therefore missing.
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
  // Reached when each level matches in itemsets and supports, although the caller saw the counts
  // or fingerprints differ.
  return "the itemsets are the same but stored differently";
}

SweepResult runSweep(const TransactionList& data, std::int64_t minSupport, const SweepPlan& plan,
                     const SweepHooks& hooks) {
  SweepResult result;
  result.configurations = configurations(plan);
  result.failures.assign(result.configurations.size(), std::string());
  const std::vector<RunStep> order = runOrder(result.configurations.size(), plan.repeat);

  // Runs are compared by their counts and an order-free fingerprint; the
  // first result is kept whole so that a difference can be named.
  std::unique_ptr<CollectingReceiver> reference;
  std::string referenceRun;
  for (std::size_t done = 0; done < order.size(); ++done) {
    const RunStep step = order[done];
    const Configuration& configuration = result.configurations[step.configuration];
    std::string& failure = result.failures[step.configuration];
    // A failed configuration is skipped in all later rounds. Its steps still count in the total,
    // so the progress hook may see its position jump.
    if (!failure.empty()) continue;
    if (hooks.progress) hooks.progress(done, order.size(), configuration, step.repetition);

    RunRecord record{step.configuration, step.repetition};
    // Each run gets a fresh receiver, so a run that throws halfway leaves nothing behind for the
    // next one.
    auto collected = std::make_unique<CollectingReceiver>();
    try {
      MineParams params;
      params.minSupport = minSupport;
      params.threads = configuration.threads;
      const MiningRun run = prepareAndMine(*configuration.design, data, params, *collected);
      record.layoutSeconds = run.layoutSeconds;
      record.miningSeconds = run.miningSeconds;
    } catch (...) {
      failure = reason();
      if (failure.empty()) failure = "failed without a message";
      if (hooks.failure) hooks.failure(configuration, failure);
      continue;
    }
    const std::vector<std::uint64_t> counts = collected->countsBySize();
    for (std::uint64_t n : counts) record.itemsets += n;

    const std::uint64_t hash = collected->fingerprint();
    // The first run that succeeds becomes the reference, usually a warm-up; if the first
    // configuration throws, the next one supplies it.
    if (!reference) {
      result.hash = hash;
      result.itemsets = record.itemsets;
      result.haveReference = true;
      referenceRun = describeRun(configuration, step.repetition);
      reference = std::move(collected);
    } else if (hash != result.hash || counts != reference->countsBySize()) {
      result.mismatch =
          describeRun(configuration, step.repetition) + ": " + std::to_string(record.itemsets) +
          " itemsets where " + referenceRun + " found " + std::to_string(result.itemsets) +
          "; the first difference: " + firstDifference(reference->result(), collected->result());
      return result;
    }
    // Warm-ups go through the check above like other runs, but their times are dropped here. Timed
    // runs recorded before a later failure of the same configuration stay in the list.
    if (step.repetition > 0) result.runs.push_back(record);
  }
  return result;
}
