// The console benchmark's transaction loader on a T10I4D100K-like file: the
// parse alone (bytes per second; target 400 MB/s or more), the allocation and
// release of the matrix, and the whole load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/dense_matrix.h"
#include "data/transaction_matrix.h"
#include "tools/generator/transaction_generator.h"

using apriori::data::DenseMatrix;
using apriori::data::loadTransactions;
using apriori::data::MatrixDims;
using apriori::data::parseTransactions;
using apriori::data::TransactionMatrix;

using apriori::tools::BasketConfig;
using apriori::tools::generateBaskets;

namespace {

constexpr int kTransactions = 100000;
constexpr int kItems = 1000;

// Generated once per process into a fresh temporary folder, removed at exit.
class GeneratedFile {
 public:
  // The folder must exist before the file is written, and the size is read once here, so the
  // benchmarks can use bytes() without touching the disk.
  GeneratedFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "loader-bench-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs the writable buffer of pattern, which
    // afterwards holds the real folder name.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    path_ = (dir_ / "T10I4D100K.txt").string();
    BasketConfig config;
    config.numTransactions = kTransactions;
    config.numItems = kItems;
    config.avgTransactionSize = 10.0;
    std::ofstream out(path_, std::ios::binary);
    generateBaskets(config, out);
    // Closing flushes what the stream still buffers; without it, file_size below could come out
    // short and every bytes-per-second figure with it.
    out.close();
    bytes_ = static_cast<std::int64_t>(std::filesystem::file_size(path_));
  }
  ~GeneratedFile() {
    // The overload that takes an error_code reports a failed removal there instead of throwing out
    // of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& path() const { return path_; }
  std::int64_t bytes() const { return bytes_; }

 private:
  std::filesystem::path dir_;
  std::string path_;
  std::int64_t bytes_ = 0;
};

// The file is generated on the first call, so callers fetch it before their timed loop to keep
// that cost out of the figures.
const GeneratedFile& generatedFile() {
  static const GeneratedFile file;
  return file;
}

// The argument is the stream's buffer size: 0 keeps the library's default,
// 1 MiB is what loadTransactions gives its stream.
void BM_Parse(benchmark::State& state) {
  const GeneratedFile& file = generatedFile();
  const auto bufferBytes = static_cast<std::size_t>(state.range(0));
  // Declared outside the loop so that it outlives each stream using it; the minimum of one byte
  // keeps the vector non-empty when the argument is 0.
  std::vector<char> buffer(std::max<std::size_t>(bufferBytes, 1));
  // One matrix serves all passes, which leaves its allocation out of the parse time.
  const DenseMatrix matrix = DenseMatrix::zeros(kTransactions, kItems);
  for (auto _ : state) {
    std::ifstream in;
    if (bufferBytes > 0) {
      // The buffer has to be set before open, since libstdc++ ignores the request on a file that
      // is already open.
      in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(bufferBytes));
    }
    in.open(file.path());
    // A true result means failure here, the reverse of loadTransactions below.
    if (parseTransactions(matrix.rows(), matrix.dims(), in)) {
      state.SkipWithError("the file does not fit");
    }
    benchmark::DoNotOptimize(matrix.rows()[kTransactions - 1]);
  }
  state.SetBytesProcessed(state.iterations() * file.bytes());
  state.counters["fileMB"] = static_cast<double>(file.bytes()) / 1e6;
}
BENCHMARK(BM_Parse)->Arg(0)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_AllocateAndRelease(benchmark::State& state) {
  for (auto _ : state) {
    // Built and destroyed inside the loop, so each pass times both the allocation and the release.
    const DenseMatrix matrix = DenseMatrix::zeros(kTransactions, kItems);
    benchmark::DoNotOptimize(matrix.rows()[kTransactions / 2][kItems / 2]);
  }
  // Counts one byte per cell, 100,000 * 1,000 = 100,000,000 bytes a pass, without the row table.
  state.SetBytesProcessed(state.iterations() * std::int64_t{kTransactions} * kItems);
}
BENCHMARK(BM_AllocateAndRelease)->Unit(benchmark::kMillisecond);

void BM_LoadTransactions(benchmark::State& state) {
  const GeneratedFile& file = generatedFile();
  const std::string transactions = std::to_string(kTransactions);
  const std::string items = std::to_string(kItems);
  for (auto _ : state) {
    TransactionMatrix rows = nullptr;
    MatrixDims dims;
    if (!loadTransactions(rows, dims, file.path(), transactions, items)) {
      state.SkipWithError("load failed");
      break;
    }
    // The DenseMatrix takes over the loaded rows and goes out of scope with the pass, so the
    // release is timed too.
    const DenseMatrix matrix = DenseMatrix::adopt(rows, dims);
    benchmark::DoNotOptimize(matrix.rows()[0]);
  }
  state.SetBytesProcessed(state.iterations() * file.bytes());
}
BENCHMARK(BM_LoadTransactions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
