// The first collective step of apriori-mpi: the processes agree on their
// arguments before anything else, so that processes started with other
// options (mpirun's "A : B" form, a wrapper that adds an option on some
// nodes) stop together with one message instead of waiting for ever in
// collectives that do not match.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "distributed/collective.h"
#include "distributed/mpi_miner.h"

namespace apriori::distributed {

// What one process made of its command line, before any collective step.
struct ParsedArguments {
  std::optional<int> stop;  // the exit status, when the process stops here
  std::string text;         // what it prints then, line ends included
  bool help = false;        // `text` is the help, for standard output
  MpiRunOptions options;    // when it goes on
};

// One option as the processes compare it: `value` is canonical (2% and
// 2.0% are one value), `shown` is what a message prints.
struct OptionField {
  std::string name;
  std::string value;
  std::string shown;
  bool operator==(const OptionField&) const = default;
};

// --support, --design, --threads, --output, --verify, --times, in that
// order. The file is not among them: copies per node may sit at different
// paths; the processes compare what they read instead (share_reader.h).
std::vector<OptionField> optionFields(const MpiRunOptions& options);
std::string encodeFields(const std::vector<OptionField>& fields);
std::vector<OptionField> decodeFields(const std::string& text);

// Empty when `mine` equals `first` (rank 0's); otherwise names the first
// option that differs, e.g. "--support is 1% on rank 0 and 2% on rank 3".
std::string describeDifference(const std::vector<OptionField>& first,
                               const std::vector<OptionField>& mine, int rank);

// Collective; every process calls it first. Nothing when every process
// goes on with the same options; otherwise the status every process stops
// with, rank 0 having printed the one message (or the help) to `out` or
// `err`. A process that stopped on its own arguments stops them all: rank
// 0's text when rank 0 stopped, else a message naming the rank.
std::optional<int> agreeOnArguments(const Communicator& comm, const ParsedArguments& parsed,
                                    std::ostream& out, std::ostream& err);

}  // namespace apriori::distributed
