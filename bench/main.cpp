// apriori-bench: times a serial Apriori run against parallel runs over a sweep
// of thread counts and writes the figures to "stats.csv".
#include <unistd.h>

#include <exception>
#include <iostream>
#include <new>
#include <ostream>

#include "bench/benchmark_loop.h"
#include "bench/progress_display.h"
#include "bench/standard_streams.h"

int main() {
  if (!standardStreamsUsable()) return 1;
  try {
    // On a terminal, one line of standard error follows the loading and mining;
    // messages go through `err` so that they never land on that line.
    ProgressDisplay display(STDERR_FILENO, ProgressDisplay::stderrIsTerminal());
    std::ostream err(display.guard(std::cerr.rdbuf()));
    return runBenchmark(std::cin, std::cout, err, &display);
  } catch (const std::bad_alloc&) {
    std::cerr << "apriori-bench: out of memory while mining; try a higher minimum support\n";
  } catch (const std::exception& error) {
    std::cerr << "apriori-bench: " << error.what() << '\n';
  }
  return 1;
}
