// apriori-bench: times a serial Apriori run against parallel runs over a sweep
// of thread counts and writes the figures to "stats.csv".
#include <exception>
#include <iostream>
#include <new>

#include "bench/benchmark_loop.h"

int main() {
  try {
    return runBenchmark(std::cin, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    std::cerr << "apriori-bench: out of memory while mining; try a higher minimum support\n";
  } catch (const std::exception& error) {
    std::cerr << "apriori-bench: " << error.what() << '\n';
  }
  return 1;
}
