// Running apriori-mpi under the real mpirun for the end-to-end tests: on this
// machine only (shared memory between the processes, no network), more
// processes than cores allowed, as root too, and never waiting for ever.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace mpi_test {

inline const std::string kBin = APRIORI_BIN_DIR;
inline const std::string kMpirun = MPIEXEC_PATH;
// Every run ends within this; a process left waiting in a collective would
// hold mpirun until then, and the test reports it as killed.
constexpr int kTimeoutSeconds = 60;

inline void allowRunAsRoot() {
  setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
  setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
}

// mpirun's own options: loopback transports only, oversubscription allowed, and
// no binding of a process to one core (its threads would share it), and the
// ob1 messaging layer, which starts in a tenth of the time UCX takes here.
inline std::vector<std::string> mpirunOptions() {
  return {"--oversubscribe", "--bind-to", "none", "--mca", "btl",
          "self,vader",      "--mca",     "pml",  "ob1"};
}

// One program on `processes` ranks, or several groups of ranks each with
// its own arguments (mpirun's "A : B" form).
struct Group {
  int processes = 1;
  std::vector<std::string> args;
};

inline test_support::RunResult runGroups(const std::vector<Group>& groups,
                                         const std::filesystem::path& dir,
                                         const std::string& input = "") {
  allowRunAsRoot();
  std::vector<std::string> args = {"-s", "KILL", std::to_string(kTimeoutSeconds), kMpirun};
  for (const std::string& option : mpirunOptions()) args.push_back(option);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (g > 0) args.push_back(":");
    args.push_back("-np");
    args.push_back(std::to_string(groups[g].processes));
    args.push_back(kBin + "/apriori-mpi");
    args.insert(args.end(), groups[g].args.begin(), groups[g].args.end());
  }
  return test_support::runProgram("/usr/bin/timeout", args, input, dir, kTimeoutSeconds + 30);
}

// Standard input, when given, reaches rank 0 through mpirun.
inline test_support::RunResult runMpi(int processes, const std::vector<std::string>& args,
                                      const std::filesystem::path& dir,
                                      const std::string& input = "") {
  return runGroups({{processes, args}}, dir, input);
}

inline test_support::RunResult runMine(const std::vector<std::string>& args,
                                       const std::filesystem::path& dir) {
  return test_support::runProgram(kBin + "/apriori-mine", args, "", dir);
}

// How often `needle` occurs in `text`.
inline int occurrences(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

}  // namespace mpi_test
