// Fuzzes the transaction parse: any bytes with any small stated counts must
// neither crash nor write outside the matrix (AddressSanitizer watches every
// row block), and every cell must end up 0 or 1. However the stream serves
// the bytes, the reader must find the same rows and stop the same way as on
// the whole input at once, and the matrix parsed with the counts of those
// rows must hold exactly them.
//
// Input layout: byte 0 picks the number of transactions (0-31), byte 1 the
// number of items (0-63), bits 1-3 of byte 2 how the stream serves its bytes
// (all at once, unbuffered, or in small chunks, so that runs and line ends
// straddle refills), bit 0 of byte 2 asks for the whole load through a
// real file as well; the rest is the file. Writing and opening a file costs
// far more than the parse, so only every 16th such input takes that route (the
// first of a run always does, so a saved input replays the same way).
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <string>

#include "data/dense_matrix.h"
#include "data/transaction_matrix.h"
#include "tests/support/chunked_streambuf.h"
#include "tests/support/reader_rows.h"

using apriori::data::DenseMatrix;
using apriori::data::loadTransactions;
using apriori::data::MatrixDims;
using apriori::data::ParseError;
using apriori::data::parseTransactions;
using apriori::data::TransactionMatrix;
namespace transaction_reader = apriori::data::transaction_reader;

namespace {

void checkCells(TransactionMatrix matrix, const MatrixDims& dims) {
  for (int t = 0; t < dims.numTransactions; ++t) {
    for (int i = 0; i < dims.numItems; ++i) {
      if (matrix[t][i] > 1) std::abort();
    }
  }
}

// One scratch file per process, written anew for each input.
const std::string& scratchFile() {
  static const std::string name = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/parse_fuzzer." +
           std::to_string(getpid()) + ".txt";
  }();
  return name;
}

// Chunk sizes by the bits of the input; -1 is a plain string stream.
constexpr int kChunks[] = {-1, 0, 1, 2, 3, 5, 8, 64};

// Calls `use` with a stream over `file` served `chunk` bytes at a time.
template <class Use>
auto withStream(const std::string& file, int chunk, Use use) {
  if (chunk < 0) {
    std::istringstream in(file);
    return use(static_cast<std::istream&>(in));
  }
  test_support::ChunkedBuf buffer(file, static_cast<std::size_t>(chunk));
  std::istream in(&buffer);
  return use(in);
}

void parseStream(const std::string& file, int numTransactions, int numItems, int chunk) {
  const DenseMatrix matrix = DenseMatrix::zeros(numTransactions, numItems);
  withStream(file, chunk,
             [&](std::istream& in) { return parseTransactions(matrix.rows(), matrix.dims(), in); });
  checkCells(matrix.rows(), matrix.dims());
}

// The matrix of a wider file than this would cost more than the parse.
constexpr int kLargestCheckedItems = 1 << 16;

void checkAgreement(const std::string& file, int chunk) {
  using transaction_reader::Stop;
  const test_support::ReaderRows whole = withStream(file, -1, test_support::readerRows);
  const test_support::ReaderRows served = withStream(file, chunk, test_support::readerRows);
  if (served.rows != whole.rows || served.stop.kind != whole.stop.kind ||
      served.stop.line != whole.stop.line || served.stop.text != whole.stop.text) {
    std::abort();
  }
  if (whole.stop.kind != Stop::Kind::kEnd || whole.items() > kLargestCheckedItems) return;
  const DenseMatrix matrix =
      DenseMatrix::zeros(static_cast<int>(whole.rows.size()), static_cast<int>(whole.items()));
  const std::optional<ParseError> error = withStream(file, chunk, [&](std::istream& in) {
    return parseTransactions(matrix.rows(), matrix.dims(), in);
  });
  if (error) std::abort();
  for (std::size_t t = 0; t < whole.rows.size(); ++t) {
    const std::vector<int>& row = whole.rows[t];
    std::size_t next = 0;
    for (int i = 0; i < matrix.dims().numItems; ++i) {
      if (matrix.rows()[t][i] > 1) std::abort();
      if (matrix.rows()[t][i] == 0) continue;
      if (next >= row.size() || row[next] != i) std::abort();
      ++next;
    }
    if (next != row.size()) std::abort();
  }
}

void loadFile(const std::string& file, int numTransactions, int numItems) {
  {
    std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
    out << file;
  }
  TransactionMatrix matrix = nullptr;
  MatrixDims dims{-1, -1};
  std::ostringstream diagnostics;
  const bool loaded = loadTransactions(matrix, dims, scratchFile(), std::to_string(numTransactions),
                                       std::to_string(numItems), diagnostics);
  if (loaded) {
    const DenseMatrix owned = DenseMatrix::adopt(matrix, dims);
    if (matrix == nullptr || dims.numTransactions != numTransactions || dims.numItems != numItems ||
        !diagnostics.str().empty()) {
      std::abort();
    }
    checkCells(owned.rows(), owned.dims());
  } else {
    // A failed load leaves the caller's variables alone and says why in one line.
    const std::string message = diagnostics.str();
    if (matrix != nullptr || dims.numTransactions != -1 || dims.numItems != -1) std::abort();
    if (message.empty() || message.find('\n') != message.size() - 1) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int numTransactions = data[0] % 32;
  const int numItems = data[1] % 64;
  static unsigned fileRuns = 0;
  const bool throughFile = (data[2] & 1) != 0 && fileRuns++ % 16 == 0;
  const std::string file(reinterpret_cast<const char*>(data + 3), size - 3);
  const int chunk = kChunks[(data[2] >> 1) & 7];
  parseStream(file, numTransactions, numItems, chunk);
  checkAgreement(file, chunk);
  if (throughFile) loadFile(file, numTransactions, numItems);
  return 0;
}
