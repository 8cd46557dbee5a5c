// What the readers do with inputs that are not a plain readable file: a read
// error part way (never the end of the file), devices, pipes, folders, and
// item numbers near the 32-bit limit. Each failure is one line naming the
// input; nothing throws.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ios>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "data/dense_matrix.h"
#include "data/file_kind.h"
#include "data/transaction_list.h"
#include "data/transaction_matrix.h"
#include "data/transaction_scan.h"
#include "tests/support/test_support.h"

namespace {

using test_support::TempDir;
using test_support::writeFile;

// Tells the two message styles apart: errors returned by the list contain no line feed (count 0),
// while the loader's diagnostics end with one (count 1).
std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Serves `good` bytes, then fails the next refill the way std::filebuf does
// on EIO (or with any other exception).
class FailingBuf : public std::streambuf {
 public:
  // kSystemError carries an errno value in a std::ios_base::failure; kOtherException is a plain
  // std::runtime_error, which a handler for stream failures alone would miss.
  enum class Failure { kSystemError, kOtherException };
  FailingBuf(std::string good, Failure failure) : good_(std::move(good)), failure_(failure) {}

 protected:
  int_type underflow() override {
    if (!served_) {
      // Set before the bytes are handed out, so the next refill goes to the throw instead of
      // serving the same text again.
      served_ = true;
      if (!good_.empty()) {
        setg(good_.data(), good_.data(), good_.data() + good_.size());
        // The conversion keeps a byte such as 0xff from being taken for the end-of-file value.
        return traits_type::to_int_type(good_[0]);
      }
    }
    if (failure_ == Failure::kSystemError) {
      // The error code adds the system's text for EIO, "Input/output error", to what(); that is
      // the part the cases look for.
      throw std::ios_base::failure("underflow error reading the file",
                                   std::error_code(EIO, std::system_category()));
    }
    throw std::runtime_error("the device went away");
  }

 private:
  // The get area points into this string, so it must stay unchanged while the buffer is being
  // read.
  std::string good_;
  Failure failure_;
  bool served_ = false;
};

struct FailureCase {
  const char* name;
  std::string good;
  FailingBuf::Failure failure;
  std::string line;   // the 1-based line of the failure, as written in the message
  std::string cause;  // what the message says about it
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

const FailureCase kFailureCases[] = {
    {"eio_at_once", "", FailingBuf::Failure::kSystemError, ":1:", "Input/output error"},
    {"eio_after_two_lines", "1 2\n3\n4", FailingBuf::Failure::kSystemError,
     ":3:", "Input/output error"},
    {"eio_after_a_line_end", "1 2\n", FailingBuf::Failure::kSystemError,
     ":2:", "Input/output error"},
    {"other_exception", "5\r6", FailingBuf::Failure::kOtherException,
     ":2:", "the device went away"},
};

// Each case runs against three readers (list, scan and matrix parse), which must agree on the line
// and the cause.
class ReadFailures : public testing::TestWithParam<FailureCase> {};

// The bytes before the failure parse fine, so only the error tells the
// readers apart from a short file.
TEST_P(ReadFailures, ListReportsTheErrorNotAShortFile) {
  const FailureCase& c = GetParam();
  FailingBuf buffer(c.good, c.failure);
  std::istream in(&buffer);
  const TransactionListLoad load = readTransactionList(in, "input.txt");
  EXPECT_FALSE(load.list.has_value());
  // Matching at position 0 only pins the start of the message, for example "input.txt:3:", so the
  // name and the line must come first and in this order.
  EXPECT_EQ(load.error.rfind("input.txt" + c.line, 0), 0u) << load.error;
  EXPECT_NE(load.error.find(c.cause), std::string::npos) << load.error;
  EXPECT_EQ(lineCount(load.error), 0u);
}

// The scan reports sizes only, so a swallowed error would look like a valid but smaller result;
// dims must therefore be empty, not partly counted.
TEST_P(ReadFailures, ScanReportsTheErrorNotAShortFile) {
  const FailureCase& c = GetParam();
  FailingBuf buffer(c.good, c.failure);
  std::istream in(&buffer);
  const TransactionScan scan = scanTransactions(in, "input.txt");
  EXPECT_FALSE(scan.dims.has_value());
  EXPECT_EQ(scan.error.rfind("input.txt" + c.line, 0), 0u) << scan.error;
  EXPECT_NE(scan.error.find(c.cause), std::string::npos) << scan.error;
}

TEST_P(ReadFailures, ParseReportsTheErrorNotAShortFile) {
  const FailureCase& c = GetParam();
  FailingBuf buffer(c.good, c.failure);
  std::istream in(&buffer);
  // Larger than any good bytes in the table need (at most 3 lines, items up to 6), so that a
  // misfit cannot be reported ahead of the read error.
  const DenseMatrix matrix = DenseMatrix::zeros(5, 10);
  const std::optional<ParseError> error = parseTransactions(matrix.rows(), matrix.dims(), in);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, ParseError::Kind::kReadError);
  // The parser returns only the facts; the text is made here from the file name, the error and the
  // dims.
  const std::string message = describeParseError("input.txt", *error, matrix.dims());
  EXPECT_EQ(message.rfind("input.txt" + c.line, 0), 0u) << message;
  EXPECT_NE(message.find("cannot read the file: " + c.cause), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Streams, ReadFailures, testing::ValuesIn(kFailureCases),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                           return std::string(info.param.name);
                         });

// /proc/self/mem opens like an empty regular file, and reading it at offset
// 0 (an unmapped address) fails with EIO: a real read error from a real file.
constexpr const char* kUnreadable = "/proc/self/mem";

// Tries the real thing instead of assuming it, since a sandbox or another kernel may refuse the
// open or answer differently; the tests that depend on it skip in that case.
bool unreadableFileAvailable() {
  const int fd = ::open(kUnreadable, O_RDONLY);
  if (fd < 0) return false;
  char byte = 0;
  const ssize_t got = ::read(fd, &byte, 1);
  // Saved before close, which may overwrite errno. The value means something only if the read
  // failed, hence the check of got in the result.
  const int cause = errno;
  ::close(fd);
  return got < 0 && cause == EIO;
}

TEST(RealReadError, TheLoaderFailsWithOneLineNamingTheFile) {
  if (!unreadableFileAvailable()) GTEST_SKIP() << kUnreadable << " does not fail with EIO here";
  TransactionMatrix matrix = nullptr;
  MatrixDims dims{3, 4};
  std::ostringstream diagnostics;
  // The counts are valid, so the read error is the only thing that can make this fail.
  EXPECT_FALSE(loadTransactions(matrix, dims, kUnreadable, "2", "2", diagnostics));
  EXPECT_EQ(matrix, nullptr);
  EXPECT_EQ(dims.numTransactions, 3);
  const std::string message = diagnostics.str();
  EXPECT_EQ(lineCount(message), 1u) << message;
  EXPECT_EQ(message, std::string(kUnreadable) + ":1: cannot read the file: Input/output error\n");
}

// Same text as the loader's message but without the final line feed, because these two return the
// error instead of printing it.
TEST(RealReadError, TheScanAndTheListFailNamingTheFile) {
  if (!unreadableFileAvailable()) GTEST_SKIP() << kUnreadable << " does not fail with EIO here";
  const TransactionScan scan = scanTransactionFile(kUnreadable);
  EXPECT_FALSE(scan.dims.has_value());
  EXPECT_EQ(scan.error, std::string(kUnreadable) + ":1: cannot read the file: Input/output error");
  const TransactionListLoad list = loadTransactionList(kUnreadable);
  EXPECT_FALSE(list.list.has_value());
  EXPECT_EQ(list.error, std::string(kUnreadable) + ":1: cannot read the file: Input/output error");
}

// Reading /dev/zero does not come to an end, so the refusal has to be made from the kind of file
// before any parsing; otherwise this test would hang.
TEST(Devices, TheScanAndTheListRefuseACharacterDevice) {
  const TransactionScan scan = scanTransactionFile("/dev/zero");
  EXPECT_FALSE(scan.dims.has_value());
  EXPECT_EQ(scan.error,
            "/dev/zero: cannot read transactions from a character device; give a regular file");
  const TransactionListLoad list = loadTransactionList("/dev/zero");
  EXPECT_FALSE(list.list.has_value());
  EXPECT_EQ(list.error, scan.error);
}

TEST(Devices, DescribeNonRegularNamesTheKind) {
  TempDir dir;
  const std::string file = (dir / "t.txt").string();
  writeFile(file, "1\n");
  // An empty description covers both a regular file and a missing one, so it does not prove that
  // the file exists; fileKind is what separates the two.
  EXPECT_EQ(describeNonRegular(file), "");
  EXPECT_EQ(describeNonRegular((dir / "missing").string()), "");
  EXPECT_EQ(fileKind((dir / "missing").string()), FileKind::kMissing);
  EXPECT_EQ(fileKind("/dev/null"), FileKind::kCharacterDevice);
  EXPECT_NE(describeNonRegular("/dev/null").find("a character device"), std::string::npos);
  EXPECT_NE(describeNonRegular(dir.path().string()).find("a folder"), std::string::npos);

  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  // Nobody has the FIFO open for writing, so a plain blocking open for reading would wait forever
  // here. The kind has to be found without one.
  EXPECT_EQ(fileKind(fifo), FileKind::kFifo);
  EXPECT_NE(describeNonRegular(fifo).find("a FIFO"), std::string::npos);

  const std::string socketPath = (dir / "socket").string();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a small fixed array. A strict "less than" leaves room for the terminating zero
  // that the copy below includes, and a very long temporary path fails here instead of overrunning
  // it.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // Binding is what creates the socket's entry in the folder; without it there would be no path to
  // classify.
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(fileKind(socketPath), FileKind::kSocket);
  EXPECT_EQ(loadTransactionList(socketPath).error,
            socketPath + ": cannot read transactions from a socket; give a regular file");
  ::close(fd);

  // A symbolic link is judged by its target, as opening it would be.
  const std::string link = (dir / "link").string();
  ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
  EXPECT_EQ(fileKind(link), FileKind::kCharacterDevice);
}

// A pipe is read once, which is all the list needs; the scan, which is
// followed by a second read, refuses it.
TEST(Pipes, TheListReadsAFifoAndTheScanRefusesIt) {
  TempDir dir;
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  // Opening a FIFO for writing blocks until a reader opens it, so writer and reader need separate
  // threads.
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    // Four lines: "3 1" ended by a lone CR, "2" ended by CR LF, an empty one, and "7" without a
    // line end. That gives 4 transactions and, with 7 as the largest item, 8 items.
    const std::string text = "3 1\r2\r\n\n7";
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  });
  const TransactionListLoad load = loadTransactionList(fifo);
  // Joined before the first ASSERT: a failing ASSERT returns from the test, and destroying a
  // thread that is still joinable terminates the process.
  writer.join();
  ASSERT_TRUE(load.list.has_value()) << load.error;
  EXPECT_EQ(load.list->numTransactions(), 4);
  EXPECT_EQ(load.list->numItems, 8);
  EXPECT_EQ(std::vector<int>(load.list->transaction(0).begin(), load.list->transaction(0).end()),
            (std::vector<int>{1, 3}));

  // The writer is gone by now, so the scan must refuse before a blocking open, or it would wait
  // for a new one.
  const TransactionScan scan = scanTransactionFile(fifo);
  EXPECT_FALSE(scan.dims.has_value());
  EXPECT_NE(scan.error.find("a FIFO"), std::string::npos) << scan.error;
}

TEST(Folders, TheListRefusesAFolder) {
  TempDir dir;
  const TransactionListLoad load = loadTransactionList(dir.path().string());
  EXPECT_FALSE(load.list.has_value());
  EXPECT_NE(load.error.find("a folder"), std::string::npos) << load.error;
}

TEST(MissingFiles, TheListSaysWhy) {
  TempDir dir;
  const std::string file = (dir / "missing.txt").string();
  const TransactionListLoad load = loadTransactionList(file);
  EXPECT_FALSE(load.list.has_value());
  // Compared in full, so the reason from the system must be passed on and no line number appears:
  // no line was read.
  EXPECT_EQ(load.error, file + ": cannot open the file: No such file or directory");
}

// Items are held sparsely: the largest countable item costs nothing to read.
// A caller that wants the byte matrix of it is told the sizes, not bad_alloc.
TEST(HugeItems, TheLargestCountableItemReadsAndTheMatrixIsRefusedWithItsSizes) {
  std::istringstream in("1 2147483646\n5\n");
  const TransactionListLoad load = readTransactionList(in, "wide.txt");
  ASSERT_TRUE(load.list.has_value()) << load.error;
  // The item count is the largest item plus one: 2147483646 + 1 is just INT_MAX. One item higher
  // and the count would no longer fit an int.
  EXPECT_EQ(load.list->numItems, INT_MAX);
  EXPECT_EQ(load.list->numTransactions(), 2);
  std::string error;
  const std::optional<DenseMatrix> matrix = DenseMatrix::tryFromList(*load.list, "wide.txt", error);
  // The cells alone take 2 * 2147483647 = 4294967294 bytes. On a machine with enough memory the
  // matrix may be built, so the refusal is checked only where the footprint exceeds physical
  // memory.
  if (physicalMemory() < matrixFootprint(2, INT_MAX)) {
    EXPECT_FALSE(matrix.has_value());
    EXPECT_EQ(error, "wide.txt: cannot hold a matrix of 2 transactions by 2147483647 items (" +
                         std::to_string(matrixFootprint(2, INT_MAX)) + " bytes)");
  }
}

TEST(HugeItems, ItemsFromTheLimitUpAreRefusedWithTheirLine) {
  struct Case {
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"1\n2147483647\n",
       "big.txt:2: item 2147483647 is too large (the largest item number is 2147483646)"},
      {"\r\r4294967296 1",
       "big.txt:3: item 4294967296 is too large (the largest item number is "
       "2147483646)"},
      {std::string(40, '9'), "big.txt:1: item " + std::string(24, '9') +
                                 "... is too large (the largest item number is 2147483646)"},
  };
  for (const Case& c : cases) {
    std::istringstream list(c.bytes);
    EXPECT_EQ(readTransactionList(list, "big.txt").error, c.message);
    // A fresh stream over the same bytes, since the list has already consumed the first one; both
    // readers must word the refusal identically.
    std::istringstream scan(c.bytes);
    EXPECT_EQ(scanTransactions(scan, "big.txt").error, c.message);
  }
}

TEST(SmallMatrices, TryFromListBuildsTheCells) {
  // The first row is out of order and the second is empty. The item count comes from the largest
  // item, 2, so the matrix must be 3 by 3, with the empty row still taking its place before {1}.
  const TransactionList list = TransactionList::fromRows({{2, 0}, {}, {1}});
  std::string error;
  const std::optional<DenseMatrix> matrix = DenseMatrix::tryFromList(list, "t", error);
  ASSERT_TRUE(matrix.has_value()) << error;
  EXPECT_EQ(matrix->dims().numTransactions, 3);
  EXPECT_EQ(matrix->dims().numItems, 3);
  EXPECT_EQ(matrix->rows()[0][0], 1);
  EXPECT_EQ(matrix->rows()[0][1], 0);
  EXPECT_EQ(matrix->rows()[0][2], 1);
  EXPECT_EQ(matrix->rows()[2][1], 1);
  EXPECT_EQ(error, "");
}

}  // namespace
