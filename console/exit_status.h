// How every program of the project ends: the one table of exit statuses
// that the tools document in their --help and the README.
#pragma once

namespace apriori::console {

enum ExitStatus : int {
  kExitOk = 0,
  kExitFailure = 1,       // unreadable input, failed write, refused threads, FAIL
  kExitBadSupport = 2,    // a support of the wrong form or out of range
  kExitBadArguments = 2,  // arguments of the wrong form, or that do not go together
  kExitInterrupted = 130  // stopped by a signal; the tool then ends as that signal would
};

}  // namespace apriori::console
