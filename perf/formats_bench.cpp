// The format readers on generated files of tens of megabytes, side by side in
// one run:
//   NumbersSideBySide  the strict numbers reader (with its renumbering) and
//                      the console benchmark's reader walking the same file
//                      (data/transaction_reader.h, its items counted, not
//                      held), alternating; counters oldMBps, newMBps (each its
//                      fastest pass, in process CPU time) and ratio = new / old;
//   Names              the same transactions with every item called by a
//                      product name, blank-separated (target: 150 MB/s);
//   NamesSeparated     the same with multi-word names and a comma;
//   TidItem            the same as transaction id and item pairs;
//   Threads/F/T        format F read on 1 thread and on T threads, alternating
//                      on the same file, in wall time (median of the passes):
//                      counters serialMBps, threadsMBps, speedUp, and nproc
//                      (the machine's cores, to read the figures by);
//   SmallFile/T        a 1 MB file on 1 and on T threads: it must not get
//                      slower (speedUp about 1: it is read on one thread).
// Both files hold T10I4-like baskets (generateBaskets) of 500,000 transactions
// over 1,000 items.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/formats/transaction_formats.h"
#include "data/transaction_reader.h"
#include "tools/generator/transaction_generator.h"

namespace formats = apriori::data::formats;
namespace transaction_reader = apriori::data::transaction_reader;

using apriori::tools::BasketConfig;
using apriori::tools::generateBaskets;

namespace {

constexpr int kTransactions = 500000;
constexpr int kItems = 1000;

// Product-like names for item i: a word from each list, e.g. "fresh-milk-7".
std::string productName(int item, char joint) {
  static const char* const kFirst[] = {"fresh",     "organic", "frozen", "smoked", "sweet",
                                       "sparkling", "whole",   "spicy",  "dried",  "roasted"};
  static const char* const kSecond[] = {"milk",  "bread",    "apples", "cheese", "coffee",
                                        "pasta", "tomatoes", "rice",   "yogurt", "chicken"};
  std::string name(kFirst[item % 10]);
  name.append(1, joint).append(kSecond[(item / 10) % 10]).append(1, joint);
  return name.append(std::to_string(item / 100));
}

class GeneratedFiles {
 public:
  GeneratedFiles() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "formats-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    BasketConfig config;
    config.numTransactions = kTransactions;
    config.numItems = kItems;
    std::ostringstream numbers;
    generateBaskets(config, numbers);
    write("numbers.txt", numbers.str());
    const std::string& all = numbers.str();
    write("small.txt", all.substr(0, all.find('\n', std::size_t{1} << 20) + 1));
    std::string names;
    std::string separated;
    std::string pairs;
    std::istringstream lines(numbers.str());
    std::string line;
    for (int t = 0; std::getline(lines, line); ++t) {
      std::istringstream items(line);
      bool first = true;
      for (int item; items >> item; first = false) {
        if (!first) {
          names += ' ';
          separated += ',';
        }
        names += productName(item, '-');
        separated += productName(item, ' ');
        pairs.append(std::to_string(t)).append(1, ' ').append(productName(item, '-')) += '\n';
      }
      names += '\n';
      separated += '\n';
    }
    write("names.txt", names);
    write("separated.txt", separated);
    write("pairs.txt", pairs);
  }
  ~GeneratedFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::int64_t bytes(const std::string& name) const {
    return static_cast<std::int64_t>(std::filesystem::file_size(dir_ / name));
  }

 private:
  void write(const std::string& name, const std::string& text) {
    std::ofstream out(dir_ / name, std::ios::binary);
    out << text;
  }
  std::filesystem::path dir_;
};

const GeneratedFiles& files() {
  static const GeneratedFiles generated;
  return generated;
}

double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Times one read in process CPU time; false (with the error) when it failed.
template <class Read>
bool timed(Read read, double& best, std::string& error) {
  const double start = cpuSeconds();
  const bool ok = read(error);  // the result is released inside, within the timing of each
  best = std::min(best, cpuSeconds() - start);
  return ok;
}

void BM_NumbersSideBySide(benchmark::State& state) {
  const std::string path = files().path("numbers.txt");
  const double mb = static_cast<double>(files().bytes("numbers.txt")) / 1e6;
  std::size_t oldItems = 0;
  std::size_t newItems = 0;
  const auto readOld = [&](std::string& error) {
    struct CountItems {
      std::size_t items = 0;
      bool item(std::int64_t, std::int64_t) {
        ++items;
        return true;
      }
      void lineEnd(std::int64_t) {}
    } count;
    std::ifstream in(path, std::ios::binary);
    const transaction_reader::Stop stop = transaction_reader::readTransactionStream(in, count);
    error = stop.text;
    oldItems = count.items;
    return stop.kind == transaction_reader::Stop::Kind::kEnd;
  };
  const auto readNew = [&](std::string& error) {
    const formats::LoadedTransactions loaded = formats::loadTransactions(path, {});
    error = loaded.error;
    newItems = loaded.list.items.size();
    return loaded.ok();
  };
  double oldBest = 1e30;
  double newBest = 1e30;
  bool oldFirst = true;
  for (auto _ : state) {
    // Each goes first every other time, so that neither always finds the
    // memory the other just gave back.
    std::string error;
    const bool ok = oldFirst ? timed(readOld, oldBest, error) && timed(readNew, newBest, error)
                             : timed(readNew, newBest, error) && timed(readOld, oldBest, error);
    oldFirst = !oldFirst;
    if (!ok || oldItems != newItems) {
      state.SkipWithError(ok ? "the readers disagree" : error.c_str());
      break;
    }
  }
  state.counters["fileMB"] = mb;
  state.counters["oldMBps"] = mb / oldBest;
  state.counters["newMBps"] = mb / newBest;
  state.counters["ratio"] = oldBest / newBest;
}
BENCHMARK(BM_NumbersSideBySide)->Iterations(8)->Unit(benchmark::kMillisecond);

void readNamed(benchmark::State& state, const std::string& file,
               const formats::FormatOptions& options) {
  const std::string path = files().path(file);
  const double mb = static_cast<double>(files().bytes(file)) / 1e6;
  double best = 1e30;
  for (auto _ : state) {
    const double start = cpuSeconds();
    const formats::LoadedTransactions loaded = formats::loadTransactions(path, options);
    best = std::min(best, cpuSeconds() - start);
    if (!loaded.ok() || loaded.list.numItems == 0) {
      state.SkipWithError(loaded.ok() ? "no items" : loaded.error.c_str());
      break;
    }
    benchmark::DoNotOptimize(loaded.list.items.data());
  }
  state.SetBytesProcessed(state.iterations() * files().bytes(file));
  state.counters["fileMB"] = mb;
  state.counters["MBps"] = mb / best;
}

void BM_Names(benchmark::State& state) {
  readNamed(state, "names.txt", {formats::Format::names, 0, false});
}
BENCHMARK(BM_Names)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_NamesSeparated(benchmark::State& state) {
  readNamed(state, "separated.txt", {formats::Format::names, ',', false});
}
BENCHMARK(BM_NamesSeparated)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_TidItem(benchmark::State& state) {
  readNamed(state, "pairs.txt", {formats::Format::tidItem, 0, false});
}
BENCHMARK(BM_TidItem)->Iterations(3)->Unit(benchmark::kMillisecond);

double wallSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One file on one thread and on `threads`, alternating, so that both meet the
// same page cache and the same noise of a shared machine.
void sideBySide(benchmark::State& state, const std::string& path, double mb,
                const formats::FormatOptions& options, int threads) {
  std::vector<double> serial;
  std::vector<double> parallel;
  for (auto _ : state) {
    for (const int count : {1, threads}) {
      const double start = wallSeconds();
      const formats::LoadedTransactions loaded =
          formats::loadTransactions(path, options, {count, 0});
      (count == 1 ? serial : parallel).push_back(wallSeconds() - start);
      if (!loaded.ok()) {
        state.SkipWithError(loaded.error.c_str());
        return;
      }
    }
  }
  state.counters["fileMB"] = mb;
  state.counters["serialMBps"] = mb / median(serial);
  state.counters["threadsMBps"] = mb / median(parallel);
  state.counters["speedUp"] = median(serial) / median(parallel);
  state.counters["nproc"] = static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
}

void BM_Threads(benchmark::State& state) {
  static const char* const kFiles[] = {"numbers.txt", "names.txt", "pairs.txt"};
  static const formats::FormatOptions kOptions[] = {{formats::Format::numbers, 0, false},
                                                    {formats::Format::names, 0, false},
                                                    {formats::Format::tidItem, 0, false}};
  const auto which = static_cast<std::size_t>(state.range(0));
  sideBySide(state, files().path(kFiles[which]),
             static_cast<double>(files().bytes(kFiles[which])) / 1e6, kOptions[which],
             static_cast<int>(state.range(1)));
}
BENCHMARK(BM_Threads)
    ->ArgsProduct({{0, 1, 2}, {2, 4, 8}})
    ->ArgNames({"format", "threads"})
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

void BM_SmallFile(benchmark::State& state) {
  const std::string path = files().path("small.txt");
  sideBySide(state, path, static_cast<double>(files().bytes("small.txt")) / 1e6,
             {formats::Format::numbers, 0, false}, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_SmallFile)->Arg(8)->Iterations(41)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
