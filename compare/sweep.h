// The sweep of a comparison: every chosen design at every thread count,
// repeated in interleaved order (round-robin over the configurations, so a
// slow drift of the machine spreads over all of them) after one untimed
// warm-up run of each. Every run mines into a CountingReceiver, whose
// cost does not depend on the thread count, and its counts and fingerprint
// are checked against the first run's. A run that differs stops the sweep;
// the difference is then named by mining both configurations again, untimed,
// into receivers that keep every itemset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compare/difference.h"
#include "data/item_labels.h"
#include "data/transaction_list.h"
#include "mining/designs/design.h"
#include "mining/frequent_itemsets.h"

namespace apriori::compare {

// The design that is the baseline of every comparison; it runs on one thread only.
inline constexpr std::string_view kSerialDesign = "serial";

struct SweepPlan {
  std::vector<const mining::Design*> designs;
  std::vector<int> threads;  // ascending, each at least 1
  int repeat = 5;            // timed runs per configuration
  // How the input names its items, for a FAIL message; null: by number.
  const data::ItemLabels* labels = nullptr;
};

struct Configuration {
  const mining::Design* design = nullptr;
  int threads = 1;
};

// Each design at each thread count, designs in the plan's order; the serial
// design at 1 thread only (whether or not 1 is in the list).
std::vector<Configuration> configurations(const SweepPlan& plan);

// One run: configuration index and repetition (0 = the untimed warm-up).
struct RunStep {
  std::size_t configuration = 0;
  int repetition = 0;
};

// The warm-ups of every configuration, then `repeat` rounds of one run each.
std::vector<RunStep> runOrder(std::size_t configurationCount, int repeat);

struct RunRecord {
  std::size_t configuration = 0;
  int repetition = 1;
  double layoutSeconds = 0;
  double miningSeconds = 0;
  std::size_t itemsets = 0;
};

struct SweepResult {
  std::vector<Configuration> configurations;
  // Per configuration: empty, or why it was left out (the design threw).
  std::vector<std::string> failures;
  // The timed runs, in the order they ran (warm-ups are not kept).
  std::vector<RunRecord> runs;
  // Non-empty when a result differed from the first; the sweep stopped there.
  std::string mismatch;
  // The first result, against which every other was checked: its itemset
  // count and CountingReceiver's fingerprint.
  std::size_t itemsets = 0;
  std::uint64_t hash = 0;
  bool haveReference = false;
};

// Called before each run with its place in the order.
using SweepProgress = std::function<void(std::size_t done, std::size_t total,
                                         const Configuration& configuration, int repetition)>;
// Called when a configuration fails (the design threw); the sweep goes on without it.
using SweepFailure =
    std::function<void(const Configuration& configuration, const std::string& why)>;

struct SweepHooks {
  SweepProgress progress;
  SweepFailure failure;
};

SweepResult runSweep(const data::TransactionList& data, std::int64_t minSupport,
                     const SweepPlan& plan, const SweepHooks& hooks = {});

// "per-level, 2 threads": how messages and the progress line name a configuration.
std::string describe(const Configuration& configuration);

}  // namespace apriori::compare
