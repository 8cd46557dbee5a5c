// Transaction files compressed with gzip or zstd are told by their first
// bytes, whatever their names say, and read as the plain file by every
// reader (the formats, the benchmark's matrix loader, the sorted list); data
// cut short or corrupt is refused with one line that says which.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/formats/transaction_formats.h"
#include "data/transaction_matrix.h"
#include "tests/data/formats/compress_test_support.h"
#include "tests/data/formats/formats_test_support.h"
#include "tests/support/test_support.h"

using namespace apriori::data;

namespace {

using compress_test::gzip;
using compress_test::zstd;
using formats::Format;
using formats::FormatOptions;
using formats::LoadedTransactions;
using test_support::TempDir;
using test_support::writeFile;

std::string sampleFile(std::mt19937& random, Format format) {
  std::string file = format == Format::onehot ? "a,b,c\n" : "";
  // Appended piece by piece: GCC 12 warns wrongly on "n" + std::to_string(...).
  const auto add = [&file](const char* before, unsigned number, const char* after) {
    file += before;
    file += std::to_string(number);
    file += after;
  };
  for (int line = 0; line < 3000; ++line) {
    switch (format) {
      case Format::numbers:
        add("", random() % 50, " ");
        add("", 50 + random() % 50, "\n");
        break;
      case Format::names:
        add("n", random() % 40, " ");
        add("m", random() % 9, "\n");
        break;
      case Format::onehot:
        add("", random() % 2, ",1,");
        add("", random() % 2, "\n");
        break;
      case Format::tidItem:
        add("t", random() % 500, " ");
        add("i", random() % 30, "\n");
        break;
    }
  }
  return file;
}

class Compressed : public testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    writeFile(dir / name, bytes);
    return (dir / name).string();
  }
  TempDir dir;
};

// Every format, every way of compressing (members and frames back to back
// too), on one thread and on several, under names that say nothing or lie.
TEST_F(Compressed, FilesReadAsThePlainFileInEveryFormat) {
  std::mt19937 random(3);
  for (const Format format : {Format::numbers, Format::names, Format::onehot, Format::tidItem}) {
    const FormatOptions options{format, 0, false};
    const std::string plain = sampleFile(random, format);
    const LoadedTransactions expected =
        formats::loadTransactions(write("plain.gz", plain), options);
    ASSERT_TRUE(expected.ok()) << expected.error;
    const std::size_t half = plain.find('\n', plain.size() / 2) + 1;
    const std::pair<const char*, std::string> files[] = {
        {"data.txt", gzip(plain)},
        {"data.zst", zstd(plain)},
        {"members", gzip(plain.substr(0, half)) + gzip(plain.substr(half))},
        {"frames", zstd(plain.substr(0, half)) + zstd(plain.substr(half))},
    };
    for (const auto& [name, bytes] : files) {
      const std::string path = write(name, bytes);
      for (const int threads : {1, 3}) {
        const LoadedTransactions loaded = formats::loadTransactions(path, options, {threads, 64});
        ASSERT_TRUE(loaded.ok()) << name << ": " << loaded.error;
        EXPECT_EQ(loaded.list.offsets, expected.list.offsets) << name;
        EXPECT_EQ(loaded.list.items, expected.list.items) << name;
        EXPECT_EQ(formats_test::labelsOf(loaded.labels), formats_test::labelsOf(expected.labels));
      }
    }
  }
}

// Cut anywhere, from inside the header to just before the trailer: one line
// that names the file and says the data stops early; never a shorter file.
TEST_F(Compressed, CutShortIsRefusedWhereverItIsCut) {
  std::mt19937 random(4);
  const std::string plain = sampleFile(random, Format::numbers);
  for (const auto& [kind, whole] :
       {std::pair<std::string, std::string>{"gzip", gzip(plain)}, {"zstd", zstd(plain)}}) {
    // From its whole magic number on (fewer bytes are no such file).
    for (std::size_t keep = kind == "gzip" ? 2 : 4; keep < whole.size();
         keep += 1 + whole.size() / 40) {
      const std::string path = write("cut", whole.substr(0, keep));
      const std::string error = formats::loadTransactions(path, {}).error;
      EXPECT_EQ(error.rfind(path + ":", 0), 0u) << error;
      EXPECT_NE(error.find("cannot read the file: the " + kind +
                           " data ends before its end (the file is cut short)"),
                std::string::npos)
          << kind << " cut at " << keep << ": " << error;
      EXPECT_EQ(error.find('\n'), std::string::npos);
    }
  }
}

TEST_F(Compressed, CorruptDataIsRefused) {
  std::mt19937 random(5);
  const std::string plain = sampleFile(random, Format::numbers);
  for (const auto& [kind, whole] :
       {std::pair<std::string, std::string>{"gzip", gzip(plain)}, {"zstd", zstd(plain)}}) {
    std::string bytes = whole;
    for (std::size_t at = bytes.size() / 3; at < bytes.size() / 3 + 8; ++at) bytes[at] ^= 0x5a;
    const std::string path = write("bad", bytes);
    const std::string error = formats::loadTransactions(path, {}).error;
    EXPECT_NE(error.find(": cannot read the file: the " + kind + " data is corrupt ("),
              std::string::npos)
        << error;
  }
}

// The benchmark's own loader takes the same files (apriori-mine's reader of
// them: the tests above).
TEST_F(Compressed, TheBenchmarkLoaderReadsThemToo) {
  std::mt19937 random(6);
  const std::string plain = sampleFile(random, Format::numbers);
  const std::string plainPath = write("plain.txt", plain);
  TransactionMatrix expectedCells = nullptr;
  MatrixDims expectedDims;
  ASSERT_TRUE(loadTransactions(expectedCells, expectedDims, plainPath, "3000", "100"));
  for (const std::string& bytes : {gzip(plain), zstd(plain)}) {
    const std::string path = write("packed", bytes);
    TransactionMatrix cells = nullptr;
    MatrixDims dims;
    ASSERT_TRUE(loadTransactions(cells, dims, path, "3000", "100"));
    for (int t = 0; t < dims.numTransactions; ++t) {
      ASSERT_EQ(std::vector<unsigned char>(cells[t], cells[t] + 100),
                std::vector<unsigned char>(expectedCells[t], expectedCells[t] + 100))
          << "row " << t;
    }
    releaseMatrix(cells, dims);
  }
  releaseMatrix(expectedCells, expectedDims);
  std::ostringstream diagnostics;
  const std::string cut = write("cut.gz", gzip(plain).substr(0, 200));
  TransactionMatrix cells = nullptr;
  MatrixDims dims;
  EXPECT_FALSE(loadTransactions(cells, dims, cut, "3000", "100", diagnostics));
  EXPECT_EQ(cells, nullptr);
  EXPECT_NE(diagnostics.str().find(cut + ":"), std::string::npos) << diagnostics.str();
  EXPECT_NE(diagnostics.str().find("the file is cut short"), std::string::npos);
}

}  // namespace
