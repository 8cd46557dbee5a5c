// How fast the streaming itemset writer turns itemsets into bytes on one
// thread, in each output format, on the stream a depth-first miner delivers
// on dense data: 75 items numbered as in chess.dat (or named like the
// attribute=value items of a one-hot file), supports in the thousands,
// consecutive itemsets sharing long prefixes. Side by side: the same stream
// in a scrambled order (no prefix to reuse), half of it waiting in the
// temporary file, and the tests' level-wise writer of the itemset file
// (tests/support/itemset_text.h) on the same itemsets. Into a real file being
// replaced (in $TMPDIR, or /tmp): the ordered stream on one thread beside
// the offset writer, the stream cut into ranges of about 256 KB that 1, 2, 4
// or 8 threads take in turn, each formatting its range into a region
// written at its own offset (as the eclat design writes -o FILE).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/item_labels.h"
#include "data/output_file.h"
#include "mining/collect.h"
#include "results/item_texts.h"
#include "results/itemset_writer.h"
#include "results/line_sizes.h"
#include "results/read/itemset_file.h"
#include "tests/support/itemset_text.h"

using apriori::data::ItemLabels;
using apriori::data::OutputFile;

using apriori::mining::CollectingReceiver;
using apriori::mining::FrequentItemsets;
using apriori::mining::FrequentLevel;
using apriori::mining::ItemsetReceiver;
using apriori::mining::OffsetOutput;

using apriori::results::ItemsetWriter;
using apriori::results::ItemTexts;
using apriori::results::LineSizes;
using apriori::results::OutputFormat;

namespace {

constexpr int kItems = 75;
constexpr std::int64_t kTransactions = 3196;
constexpr std::int64_t kMinSupport = 2650;

std::uint64_t mix(std::uint64_t x) {
  x = (x ^ (x >> 31)) * 0x7fb5d329728ea185ull;
  x = (x ^ (x >> 27)) * 0x81dadef4bc2dd44dull;
  return x ^ (x >> 33);
}

// A depth-first search over made-up supports: each extension keeps 80% to
// 100% of its prefix's support, as correlated items do. About a million
// itemsets of up to 13 items.
struct Stream {
  std::vector<int> items;  // flat
  std::vector<std::uint32_t> sizes;
  std::vector<std::int64_t> supports;

  void search(std::vector<int>& prefix, std::int64_t support, std::uint64_t seed) {
    const int from = prefix.empty() ? 0 : prefix.back() + 1;
    for (int item = from; item < kItems; ++item) {
      const std::uint64_t h = mix(seed * 1000003 + static_cast<std::uint64_t>(item));
      const auto keep = static_cast<std::int64_t>(800 + h % 201);  // per mille
      const std::int64_t child = support * keep / 1000;
      if (child < kMinSupport) continue;
      prefix.push_back(item);
      items.insert(items.end(), prefix.begin(), prefix.end());
      sizes.push_back(static_cast<std::uint32_t>(prefix.size()));
      supports.push_back(child);
      search(prefix, child, h);
      prefix.pop_back();
    }
  }
};

const Stream& depthFirst() {
  static const Stream stream = [] {
    Stream s;
    std::vector<int> prefix;
    s.search(prefix, kTransactions, 1);
    return s;
  }();
  return stream;
}

// The same itemsets in a random order: every line is formatted from nothing.
const Stream& scrambled() {
  static const Stream stream = [] {
    const Stream& from = depthFirst();
    std::vector<std::size_t> starts(from.sizes.size());
    for (std::size_t i = 0, at = 0; i < starts.size(); at += from.sizes[i], ++i) starts[i] = at;
    std::vector<std::size_t> order(starts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937_64(5));
    Stream s;
    for (std::size_t i : order) {
      s.items.insert(s.items.end(), from.items.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                     from.items.begin() + static_cast<std::ptrdiff_t>(starts[i] + from.sizes[i]));
      s.sizes.push_back(from.sizes[i]);
      s.supports.push_back(from.supports[i]);
    }
    return s;
  }();
  return stream;
}

ItemLabels chessNumbers() {
  std::vector<std::int64_t> numbers;
  for (int i = 1; i <= kItems; ++i) numbers.push_back(i);
  return ItemLabels::numbers(numbers);
}

ItemLabels attributeNames() {
  std::vector<std::string> names;
  for (int i = 0; i < kItems; ++i) {
    std::string name = "a";
    name += std::to_string(i / 3);
    name += '=';
    name += "bfw"[i % 3];
    names.push_back(std::move(name));
  }
  return ItemLabels::names(names);
}

void feed(ItemsetReceiver& writer, const Stream& stream) {
  ItemsetReceiver::Part& part = writer.first();
  const int* items = stream.items.data();
  for (std::size_t i = 0; i < stream.sizes.size(); ++i) {
    part.add(std::span<const int>(items, stream.sizes[i]), stream.supports[i]);
    items += stream.sizes[i];
  }
  writer.close(part);
}

// Formats the whole stream into a sink that only counts the bytes.
void writeStream(benchmark::State& state, const ItemLabels& labels, OutputFormat format,
                 const Stream& stream) {
  std::int64_t bytes = 0;
  for (auto _ : state) {
    ItemsetWriter writer(
        labels, format, kTransactions,
        [&bytes](std::string_view chunk) {
          bytes += static_cast<std::int64_t>(chunk.size());
          benchmark::DoNotOptimize(chunk.data());
          return 0;
        },
        "a counter");
    feed(writer, stream);
    std::string error;
    if (!writer.finish(error)) state.SkipWithError(error.c_str());
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(stream.sizes.size()));
  state.counters["itemsets"] = static_cast<double>(stream.sizes.size());
}

void BM_WriterText(benchmark::State& state) {
  writeStream(state, chessNumbers(), OutputFormat::text, depthFirst());
}
BENCHMARK(BM_WriterText)->Unit(benchmark::kMillisecond);

void BM_WriterTextScrambled(benchmark::State& state) {
  writeStream(state, chessNumbers(), OutputFormat::text, scrambled());
}
BENCHMARK(BM_WriterTextScrambled)->Unit(benchmark::kMillisecond);

void BM_WriterCsv(benchmark::State& state) {
  writeStream(state, chessNumbers(), OutputFormat::csv, depthFirst());
}
BENCHMARK(BM_WriterCsv)->Unit(benchmark::kMillisecond);

void BM_WriterJsonl(benchmark::State& state) {
  writeStream(state, chessNumbers(), OutputFormat::jsonl, depthFirst());
}
BENCHMARK(BM_WriterJsonl)->Unit(benchmark::kMillisecond);

void BM_WriterTextNames(benchmark::State& state) {
  writeStream(state, attributeNames(), OutputFormat::text, depthFirst());
}
BENCHMARK(BM_WriterTextNames)->Unit(benchmark::kMillisecond);

void BM_WriterJsonlNames(benchmark::State& state) {
  writeStream(state, attributeNames(), OutputFormat::jsonl, depthFirst());
}
BENCHMARK(BM_WriterJsonlNames)->Unit(benchmark::kMillisecond);

// The worst order for memory: the second half of the stream is formatted
// first, into a part that must wait for the first half, so all but the
// memory budget of it goes through the temporary file and back.
void BM_WriterTextSecondHalfWaits(benchmark::State& state) {
  const ItemLabels labels = chessNumbers();
  const Stream& stream = depthFirst();
  const std::size_t half = stream.sizes.size() / 2;
  std::size_t halfItems = 0;
  for (std::size_t i = 0; i < half; ++i) halfItems += stream.sizes[i];
  std::int64_t bytes = 0;
  std::uint64_t spilled = 0;
  for (auto _ : state) {
    ItemsetWriter writer(
        labels, OutputFormat::text, kTransactions,
        [&bytes](std::string_view chunk) {
          bytes += static_cast<std::int64_t>(chunk.size());
          benchmark::DoNotOptimize(chunk.data());
          return 0;
        },
        "a counter");
    ItemsetReceiver::Part& first = writer.first();
    ItemsetReceiver::Part& second = *writer.split(first, 1).front();
    const int* items = stream.items.data() + halfItems;
    for (std::size_t i = half; i < stream.sizes.size(); ++i) {
      second.add(std::span<const int>(items, stream.sizes[i]), stream.supports[i]);
      items += stream.sizes[i];
    }
    writer.close(second);
    items = stream.items.data();
    for (std::size_t i = 0; i < half; ++i) {
      first.add(std::span<const int>(items, stream.sizes[i]), stream.supports[i]);
      items += stream.sizes[i];
    }
    writer.close(first);
    std::string error;
    if (!writer.finish(error)) state.SkipWithError(error.c_str());
    spilled = writer.bytesSpilled();
  }
  state.SetBytesProcessed(bytes);
  state.counters["spilledMB"] = static_cast<double>(spilled) / 1e6;
}
BENCHMARK(BM_WriterTextSecondHalfWaits)->Unit(benchmark::kMillisecond);

// Through an OutputFile to /dev/null: the writer plus the file's buffer and
// its write calls.
void BM_WriterTextToDevNull(benchmark::State& state) {
  const ItemLabels labels = chessNumbers();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    OutputFile file;
    std::string error;
    if (!file.open("/dev/null", error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    ItemsetWriter writer(labels, OutputFormat::text, kTransactions, file);
    feed(writer, depthFirst());
    if (!writer.finish(error)) state.SkipWithError(error.c_str());
    bytes += static_cast<std::int64_t>(writer.bytes());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriterTextToDevNull)->Unit(benchmark::kMillisecond);

// Where the benchmarks that write real files put them.
std::string benchFile() {
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  return (folder / ("writer_bench." + std::to_string(getpid()) + ".txt")).string();
}

// Each run writes a new file: the older one is removed untimed (giving back
// its blocks is the file system's work, not the writer's).
void fresh(benchmark::State& state, const std::string& path) {
  state.PauseTiming();
  std::filesystem::remove(path);
  state.ResumeTiming();
}

// The stream cut into ranges of whole itemsets of about `rangeBytes`, each
// with its offset after the header, as LineSizes counts them.
struct Range {
  std::size_t first = 0, end = 0;  // itemsets
  std::size_t items = 0;           // where the first one's items start
  std::uint64_t offset = 0, bytes = 0;
};

std::vector<Range> rangesOf(const ItemLabels& labels, const Stream& stream, OutputFormat format,
                            std::uint64_t rangeBytes) {
  const ItemTexts texts(labels, format);
  const LineSizes sizes(texts, format, kTransactions);
  std::vector<Range> ranges;
  Range range;
  const int* items = stream.items.data();
  for (std::size_t i = 0; i < stream.sizes.size(); ++i) {
    range.bytes +=
        sizes.lineBytes(std::span<const int>(items, stream.sizes[i]), stream.supports[i]);
    items += stream.sizes[i];
    range.end = i + 1;
    if (range.bytes >= rangeBytes || range.end == stream.sizes.size()) {
      ranges.push_back(range);
      range = {range.end, range.end, static_cast<std::size_t>(items - stream.items.data()),
               range.offset + range.bytes, 0};
    }
  }
  return ranges;
}

// The ordered stream on one thread into a file being replaced.
void BM_WriterTextToFile(benchmark::State& state) {
  const ItemLabels labels = chessNumbers();
  const std::string path = benchFile();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    fresh(state, path);
    OutputFile file;
    std::string error;
    if (!file.open(path, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    ItemsetWriter writer(labels, OutputFormat::text, kTransactions, file);
    feed(writer, depthFirst());
    if (!writer.finish(error)) state.SkipWithError(error.c_str());
    bytes += static_cast<std::int64_t>(writer.bytes());
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriterTextToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The offset writer: room reserved for every range at once, then each of
// state.range(0) threads takes ranges in turn and writes each at its offset.
// The writer on the heap, as the programs have it.
void BM_OffsetWriterText(benchmark::State& state) {
  const ItemLabels labels = chessNumbers();
  const Stream& stream = depthFirst();
  const std::vector<Range> ranges = rangesOf(labels, stream, OutputFormat::text, 256 << 10);
  const std::uint64_t total = ranges.back().offset + ranges.back().bytes;
  const auto threads = static_cast<int>(state.range(0));
  const std::string path = benchFile();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    fresh(state, path);
    OutputFile file;
    std::string error;
    if (!file.open(path, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    const auto made =
        std::make_unique<ItemsetWriter>(labels, OutputFormat::text, kTransactions, file);
    ItemsetWriter& writer = *made;
    writer.close(writer.first());
    OffsetOutput& offsets = *writer.offsets();
    if (!offsets.reserve(total)) {
      writer.finish(error);
      state.SkipWithError(error.c_str());
      break;
    }
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t r; (r = next.fetch_add(1)) < ranges.size();) {
        const Range& range = ranges[r];
        ItemsetReceiver::Part& region = offsets.region(range.offset, range.bytes);
        const int* items = stream.items.data() + range.items;
        for (std::size_t i = range.first; i < range.end; ++i) {
          region.add(std::span<const int>(items, stream.sizes[i]), stream.supports[i]);
          items += stream.sizes[i];
        }
        offsets.endRegion(region);
      }
    };
    // The benchmark's own thread only waits: beside it one more thread ran
    // at the speed of one here (the same code on two threads of their own
    // takes half the time, and apriori-mine's two threads write as fast).
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();
    if (!writer.finish(error)) state.SkipWithError(error.c_str());
    bytes += static_cast<std::int64_t>(writer.bytes());
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(bytes);
  state.counters["ranges"] = static_cast<double>(ranges.size());
}
BENCHMARK(BM_OffsetWriterText)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The itemset file's writer on the same itemsets, held whole in levels.
void BM_LevelWriterText(benchmark::State& state) {
  CollectingReceiver collect;
  feed(collect, depthFirst());
  // Item i is written as the number i + 1 by the streaming writer; shift so
  // both write the same text.
  FrequentItemsets result = collect.result();
  for (FrequentLevel& level : result.levels) {
    for (int& item : level.items) ++item;
  }
  std::int64_t bytes = 0;
  for (auto _ : state) {
    test_support::writeItemsets(result, [&bytes](std::string_view chunk) {
      bytes += static_cast<std::int64_t>(chunk.size());
      benchmark::DoNotOptimize(chunk.data());
      return true;
    });
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_LevelWriterText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
