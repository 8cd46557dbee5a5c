/*
 * Carries one run through its stages across the MPI processes: load reads the input and agrees on
 * it, prepare builds the miner, outputOpened and miningStarts tell each process where the output
 * goes, and epilogue gathers the times. The eclat design takes its own path through most stages,
 * with share_, labels_ and eclatMiner_ carried from one to the next; the other designs keep a
 * share of the rows under a common item numbering. Many steps are collective, so every process
 * must reach them in the same order, and a local failure is agreed on before anyone returns.
 */
#include "distributed/mpi_context.h"

#include <sched.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <new>
#include <utility>

#include "distributed/item_union.h"
#include "distributed/rank_output.h"
#include "distributed/rank_times.h"
#include "distributed/share_agreement.h"
#include "distributed/share_layout.h"
#include "distributed/share_totals.h"
#include "distributed/whole_load.h"
#include "mining/designs/design.h"
#include "mining/thread_limit.h"
#include "pipeline/results_out.h"
#include "results/line_formatter.h"

namespace apriori::distributed {
namespace {

bool isEclat(const mining::Design* design) { return design != nullptr && design->name == "eclat"; }

// `own` at the end of the "timings:" line.
std::string withRunTimes(std::string text, const std::string& own) {
  // Turns "timings: load=1" into "timings: load=1 init=0.250000 run=3.500000". Text without such a
  // line comes back unchanged, as when timesText returns an empty string.
  const std::size_t line = text.find("timings:");
  if (line != std::string::npos) text.insert(text.find('\n', line), own);
  return text;
}

bool threadedMpi() {
  int provided = MPI_THREAD_SINGLE;
  MPI_Query_thread(&provided);
  // MPI orders its thread levels, so this accepts SERIALIZED and MULTIPLE. Units handed out during
  // the run need a second thread on rank 0 that calls MPI, which the lower levels do not allow.
  return provided >= MPI_THREAD_SERIALIZED;
}

}  // namespace

MpiContext::MpiContext(const Communicator& comm, const MpiHooks& hooks,
                       const pipeline::RunRequest& request, std::string autoChoice)
    : comm_(comm),
      hooks_(hooks),
      request_(request),
      eclat_(isEclat(request.design)),
      autoChoice_(std::move(autoChoice)),
      checkSum_(mpiCountSum(comm, nullptr)) {}

pipeline::LoadedInput MpiContext::load(const pipeline::RunRequest& request) {
  pipeline::LoadedInput input;
  // Rank 0's standard output decides, before any work.
  const bool toStandardOutput = !request.check.has_value();
  input.error = comm_.rank() == 0 && toStandardOutput
                    ? refuseForwardedOutput(request.output, hooks_.forwardedOutput)
                    : std::string();
  // The other ranks bring an empty message, yet they must join in, so that a refusal on rank 0
  // makes every process return here.
  if (!(input.error = comm_.agreeOnError(input.error)).empty()) return input;
  // The cap depends on each node's limits, so the processes agree on it.
  input.error = comm_.agreeOnError(mining::checkThreadCount(request.threads));
  if (!input.error.empty()) {
    input.error = "--threads " + std::to_string(request.threads) + ": " + input.error;
    return input;
  }
  warnOfBinding(request.threads);
  if (eclat_) {
    // The checker reads every row in every process; otherwise each keeps
    // its share and the processes lay them out together.
    const bool shares = comm_.size() > 1 && !request.verify && !request.check;
    // A null last argument leaves share_ unset, and prepare then builds the miner from the whole
    // list instead of from the shares' layout.
    input = loadEverywhere(comm_, request, hooks_.afterSizeAgreement, shares ? &share_ : nullptr);
    transactions_ = input.list.numTransactions();
    if (input.ok() && share_) {
      input.error = agreeOnShares(comm_, request_, input.list, transactions_, share_);
    }
    // The units are formatted here with the run's labels.
    if (input.ok()) labels_ = input.labels;
    return input;
  }
  if (request.format.format != data::formats::Format::numbers || request.input == "-" ||
      request.stated.transactions || request.stated.items) {
    input.error = "--design " + std::string(request.design->name) +
                  " keeps a share of the rows in each process and reads only a file of item "
                  "numbers without --transactions and --items; --design eclat reads every "
                  "format";
    return input;
  }
  AgreedShare share = loadAgreedShare(comm_, request.input, hooks_.afterSizeAgreement);
  if (!(input.error = share.error).empty()) return input;
  input.list = std::move(share.list);
  transactions_ = share.transactions;
  // One numbering of the items for every process (numbers far apart too).
  ItemUnion items = agreeOnItems(comm_, input.list);
  // The message is already the same in every process, so each can return without another
  // agreement; the same holds for share.error above.
  if (!items.error.empty()) {
    input.error = request.input + ": " + items.error;
    return input;
  }
  input.error = comm_.runAgreed([&] {
    // With a union of 5, 9 and 2000000000, item 9 becomes 1 and label 1 reads 9. Afterwards
    // numItems is 3 in every process, even where the share lacks some of the items. Both calls
    // allocate, hence the agreement around them.
    renumberItems(input.list, items.items);
    input.labels = unionLabels(items.items);
  });
  if (!input.error.empty()) input.error = request.input + ": " + input.error;
  return input;
}

std::string MpiContext::runAgreed(const std::function<void()>& step,
                                  const std::string& outOfMemory) {
  std::string error;
  try {
    step();
  } catch (const PeerFailure& failure) {
    // Returns without agreeOnError: one more collective call here would be out of step with
    // processes that have already left the step.
    return failure.what();  // agreed on already
  } catch (const std::bad_alloc&) {
    // The rank is named: nodes differ in memory.
    error = outOfMemory + " (on rank " + std::to_string(comm_.rank()) + ")";
  } catch (const std::exception& failure) {
    error = failure.what();
    // An empty string means success to agreeOnError, so an exception with an empty message needs
    // some text or the failure would be lost.
    if (error.empty()) error = "failed without a message";
  } catch (...) {
    error = "failed with an unknown exception";
  }
  // Reached after success too: a process whose own step went well learns here that another one
  // failed.
  return comm_.agreeOnError(error);
}

std::unique_ptr<mining::Miner> MpiContext::prepare(const mining::Design& design,
                                                   const data::TransactionList& data, int threads) {
  // The other designs build their miner without this class, so eclatMiner_ stays null, which
  // miningStarts and timesText test for.
  if (!isEclat(&design)) return design.prepare(data, threads);
  const bool dynamic = !hooks_.dealt && threadedMpi();
  auto miner =
      share_ ? std::make_unique<EclatRanks>(layoutFromShares(comm_, data, threads), comm_, dynamic)
             : std::make_unique<EclatRanks>(data, threads, comm_, dynamic);
  // A borrowed pointer: the caller owns the miner and must keep it alive until timesText has read
  // its times.
  eclatMiner_ = miner.get();
  return miner;
}

void MpiContext::outputOpened(pipeline::ResultsOut* results) {
  // Every process removes the temporary output if a signal ends it.
  temporary_ = comm_.broadcast(results != nullptr ? results->temporaryFile() : "", 0);
  watch_.removeOnSignal(temporary_);
  Communicator::removeOnAbort(temporary_);
  if (comm_.rank() != 0 && !temporary_.empty())
    removal_ = console::removeOnEndingSignal(temporary_);
  itemsetFile_ = comm_.broadcast(results != nullptr ? results->itemsetFile() : "", 0);
}

void MpiContext::miningStarts(pipeline::ResultsOut*) {
  // Assigned in place: the designs hold a pointer to this CountSum.
  miningSum_ = mpiCountSum(comm_, request_.times ? &sums_ : nullptr);
  if (eclatMiner_ == nullptr) return;
  EclatDestination destination;
  destination.path = itemsetFile_;
  if (!destination.path.empty()) {
    // The itemsets begin right after the header: one of 20 bytes puts the first unit at offset 20.
    // Without a file the units go in order to the receiver and start stays 0.
    destination.start = results::LineFormatter::header(request_.outputFormat).size();
  }
  // Only the address is handed over, and EclatRanks::mine reads through it, so labels_ must stay
  // in place and unchanged until mining ends.
  destination.labels = &labels_;
  destination.format = request_.outputFormat;
  destination.transactions = transactions_;
  destination.csvNames = request_.csvNames;
  destination.everyone = request_.verify;
  eclatMiner_->setDestination(destination);
}

std::string MpiContext::epilogue(const pipeline::RunTimes& times) {
  if (!request_.times) return {};
  // The run's own time, apart from what mpirun takes to start and end
  // the processes: from MPI_Init (and its own time) to here, past the
  // rename. The slowest process's.
  const double run =
      hooks_.initialised
          ? std::chrono::duration<double>(std::chrono::steady_clock::now() - *hooks_.initialised)
                .count()
          : 0;
  char own[80];
  // Both maxima are collective, so every process has to come through here, whichever of them
  // prints the text.
  std::snprintf(own, sizeof own, " init=%.6f run=%.6f", comm_.maxOverRanks(hooks_.initSeconds),
                comm_.maxOverRanks(run));
  return withRunTimes(timesText(times), own);
}

std::string MpiContext::timesText(const pipeline::RunTimes& times) {
  std::string text;
  if (!autoChoice_.empty()) text += "design: " + autoChoice_ + "\n";
  if (eclatMiner_ != nullptr) {
    try {
      // Returns from within the try, so an eclat run never reaches the count sums combined below,
      // which serve the other designs.
      return text + eclatTimes(comm_, eclatMiner_->times(), times);
    } catch (const PeerFailure& failure) {
      // The itemsets are in place: the run stands, without the lines.
      return comm_.rank() == 0 ? text + "apriori-mpi: " + failure.what() + "\n" : "";
    }
  }
  RunTimings all = combineTimings(comm_, sums_);
  all.processes = comm_.size();
  all.threads = request_.threads;
  all.transactions = transactions_;
  all.load = times.load;
  all.layout = times.layout;
  all.mining = times.mining;
  return text + formatTimings(all);
}

void MpiContext::warnOfBinding(int threads) {
  cpu_set_t set;
  CPU_ZERO(&set);
  // If the affinity cannot be read, the process counts as having enough cores, so that it causes
  // no warning by itself.
  const int mine = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : threads;
  // The smallest count, taken as a negated maximum: with 4 and 8 cores the maximum of -4 and -8 is
  // -4, which gives 4. Every process takes part before rank 0 alone decides whether to warn; with
  // --threads 8 it would.
  const auto fewest = static_cast<int>(-comm_.maxOverRanks(-static_cast<double>(mine)));
  if (comm_.rank() == 0 && fewest < threads) {
    std::cerr << "apriori-mpi: warning: --threads " << threads << " but a process may run on "
              << fewest << (fewest == 1 ? " core" : " cores")
              << " only (mpirun binds each process to a core by default: give it --bind-to "
                 "none, or --map-by slot:pe="
              << threads << ")\n"
              << std::flush;
  }
}

}  // namespace apriori::distributed
