// apriori-bench: times a serial Apriori run against parallel runs over a sweep
// of thread counts and writes the figures to "stats.csv".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <ostream>

#include "bench/benchmark_loop.h"
#include "console/progress_display.h"
#include "console/signals.h"
#include "console/standard_streams.h"

namespace apriori::bench {

namespace {

// Why the answers cannot be read from standard input at all; empty when they can.
std::string refuseStandardInput() {
  struct stat info {};
  if (fstat(STDIN_FILENO, &info) == 0 && S_ISDIR(info.st_mode)) {
    return "standard input is a folder; give the answers on a terminal, from a file or through "
           "a pipe";
  }
  return {};
}

}  // namespace

}  // namespace apriori::bench

int main() {
  if (apriori::console::holdClosedStandardStreams().output) {
    std::fputs("apriori-bench: standard output is closed, so the questions cannot be shown\n",
               stderr);
    return 1;
  }
  // A reader of the questions that goes away (`| head`) makes the next prompt
  // fail, which is reported like any standard output that cannot be written.
  apriori::console::reportBrokenPipes();
  if (const std::string refused = apriori::bench::refuseStandardInput(); !refused.empty()) {
    std::cerr << "apriori-bench: " << refused << '\n';
    return 1;
  }
  try {
    // On a terminal, one line of standard error follows the loading and mining;
    // messages go through `err` so that they never land on that line.
    apriori::console::ProgressDisplay display(
        "apriori-bench", STDERR_FILENO,
        apriori::console::ProgressDisplay::isTerminal(STDERR_FILENO));
    std::ostream err(display.guard(std::cerr.rdbuf()));
    const int status = apriori::bench::runBenchmark(std::cin, std::cout, err, &display);
    // A failed read is not the end of the answers.
    if (std::ferror(stdin) != 0) {
      err << "apriori-bench: standard input could not be read to the end\n";
      return 1;
    }
    return status;
  } catch (const std::bad_alloc&) {
    std::cerr << "apriori-bench: out of memory while mining; try a higher minimum support\n";
  } catch (const std::exception& error) {
    std::cerr << "apriori-bench: " << error.what() << '\n';
  }
  return 1;
}
