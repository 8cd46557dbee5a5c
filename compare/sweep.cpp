/*
 * Times every configuration of a plan in rounds and checks on the way that all of them find the
 * same itemsets. runSweep expands the plan with configurations, orders the steps with runOrder and
 * mines each step into a receiver of its own. The first run that succeeds becomes the reference,
 * and each later one must match its fingerprint and its counts by size. An exception costs only
 * the configuration that threw it, but a mismatch ends the whole sweep, after nameDifference has
 * mined both sides again to describe it.
 */
#include "compare/sweep.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <optional>

#include "mining/collect.h"
#include "mining/counting_receiver.h"
#include "pipeline/run.h"

namespace apriori::compare {

namespace {

std::string describeRun(const Configuration& configuration, int repetition) {
  return describe(configuration) +
         (repetition == 0 ? ", warm-up run" : ", repetition " + std::to_string(repetition));
}

// Why a design threw, in one line.
std::string reason() {
  // Rethrows the exception being handled to sort it by type, so this may be called only from
  // within a catch block; elsewhere a bare throw ends the program. bad_alloc must come before
  // std::exception, its base class, or its own text would never be used.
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

mining::MineParams paramsFor(const Configuration& configuration, std::int64_t minSupport) {
  mining::MineParams params;
  params.minSupport = minSupport;
  params.threads = configuration.threads;
  return params;
}

// Mines both configurations again, untimed, keeping every itemset, and names
// the first difference. A fault that does not come back is said to come and go.
std::string nameDifference(const data::TransactionList& data, std::int64_t minSupport,
                           const Configuration& reference, const Configuration& differing,
                           const data::ItemLabels* labels) {
  // Keeping all itemsets takes far more memory than counting them, so this second mining can fail
  // where the first did not. The exception is turned into text here; if it escaped, the mismatch
  // already found would be lost.
  try {
    const mining::FrequentItemsets expected =
        mining::mineToResult(*reference.design, data, paramsFor(reference, minSupport));
    const mining::FrequentItemsets actual =
        mining::mineToResult(*differing.design, data, paramsFor(differing, minSupport));
    if (expected == actual) {
      return "mined again, both found the same itemsets: the difference comes and goes (a race?)";
    }
    return "the first difference: " + firstDifference(expected, actual, labels);
  } catch (...) {
    return "the difference could not be named (" + reason() + " when mining them again)";
  }
}

}  // namespace

std::string describe(const Configuration& configuration) {
  return std::string(configuration.design->name) + ", " + std::to_string(configuration.threads) +
         (configuration.threads == 1 ? " thread" : " threads");
}

// A configuration's place in this list is its identity: the steps, run records and failures all
// refer to it by index. The serial design enters once, on one thread, whatever plan.threads holds;
// with one more design and threads 1, 2, 4 the list has four entries.
std::vector<Configuration> configurations(const SweepPlan& plan) {
  std::vector<Configuration> list;
  for (const mining::Design* design : plan.designs) {
    if (design->name == kSerialDesign) {
      list.push_back({design, 1});
      continue;
    }
    for (int threads : plan.threads) list.push_back({design, threads});
  }
  return list;
}

// Repetition 0 is the warm-up, so there are repeat + 1 rounds. Each round visits all
// configurations before the next begins, which spreads a slow change in the machine's speed over
// all of them. Two configurations and a repeat of 1 give (0, 0), (1, 0), (0, 1), (1, 1).
std::vector<RunStep> runOrder(std::size_t configurationCount, int repeat) {
  std::vector<RunStep> order;
  for (int repetition = 0; repetition <= repeat; ++repetition) {
    for (std::size_t c = 0; c < configurationCount; ++c) order.push_back({c, repetition});
  }
  return order;
}

SweepResult runSweep(const data::TransactionList& data, std::int64_t minSupport,
                     const SweepPlan& plan, const SweepHooks& hooks) {
  SweepResult result;
  result.configurations = configurations(plan);
  result.failures.assign(result.configurations.size(), std::string());
  const std::vector<RunStep> order = runOrder(result.configurations.size(), plan.repeat);

  std::vector<std::uint64_t> referenceCounts;
  std::size_t referenceConfiguration = 0;
  std::string referenceRun;
  for (std::size_t done = 0; done < order.size(); ++done) {
    const RunStep step = order[done];
    const Configuration& configuration = result.configurations[step.configuration];
    std::string& failure = result.failures[step.configuration];
    // After one failure the configuration is skipped in all later rounds. `done` still counts
    // those steps, so progress may jump ahead.
    if (!failure.empty()) continue;
    if (hooks.progress) hooks.progress(done, order.size(), configuration, step.repetition);

    RunRecord record{step.configuration, step.repetition};
    // New for each run, so that no counts carry over from the run before.
    mining::CountingReceiver received(true, data.numItems);
    try {
      const pipeline::MiningRun run = pipeline::prepareAndMine(
          *configuration.design, data, paramsFor(configuration, minSupport), received);
      record.layoutSeconds = run.layoutSeconds;
      record.miningSeconds = run.miningSeconds;
    } catch (...) {
      failure = reason();
      // An empty text stands for "has not failed", so an exception with an empty message needs
      // words of its own, or the configuration would be tried again.
      if (failure.empty()) failure = "failed without a message";
      if (hooks.failure) hooks.failure(configuration, failure);
      continue;
    }
    const std::vector<std::uint64_t> counts = received.countsBySize();
    for (std::uint64_t n : counts) record.itemsets += n;

    const std::uint64_t hash = received.fingerprint();
    // Warm-up runs take part in the check, so the reference is normally the first configuration's
    // warm-up. It is merely the first result, not one known to be right, which is why the message
    // names both runs.
    if (!result.haveReference) {
      result.hash = hash;
      result.itemsets = record.itemsets;
      result.haveReference = true;
      referenceCounts = counts;
      referenceConfiguration = step.configuration;
      referenceRun = describeRun(configuration, step.repetition);
    } else if (hash != result.hash || counts != referenceCounts) {
      // Both sides can be the same configuration, when one of its repetitions disagrees with an
      // earlier one. The runs recorded so far stay in the result, without the differing one.
      result.mismatch =
          describeRun(configuration, step.repetition) + ": " + std::to_string(record.itemsets) +
          " itemsets where " + referenceRun + " found " + std::to_string(result.itemsets) + "; " +
          nameDifference(data, minSupport, result.configurations[referenceConfiguration],
                         configuration, plan.labels);
      return result;
    }
    // The warm-up was checked like any other run, but its times are dropped here so that they do
    // not enter the statistics.
    if (step.repetition > 0) result.runs.push_back(record);
  }
  return result;
}

}  // namespace apriori::compare
