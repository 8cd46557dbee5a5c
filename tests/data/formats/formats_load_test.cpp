// What the entry point does with inputs that are not a plain readable file:
// a read error part way (never taken for the end), folders, devices, FIFOs,
// standard input in its several forms, and names that would break a message
// in two. Each failure is one line naming the input; nothing throws.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ios>
#include <streambuf>
#include <string>
#include <system_error>
#include <thread>

#include "data/formats/transaction_formats.h"
#include "tests/data/formats/formats_test_support.h"
#include "tests/support/test_support.h"

using namespace apriori::data;

namespace {

using formats::Format;
using formats::FormatOptions;
using formats::LoadedTransactions;
using test_support::TempDir;
using test_support::writeFile;

const FormatOptions kEveryFormat[] = {
    {Format::numbers, 0, false},
    {Format::names, 0, false},
    {Format::onehot, ' ', false},
    {Format::tidItem, 0, false},
};

// Serves `good` bytes, then fails the next read as std::filebuf does on EIO.
class FailingBuf : public std::streambuf {
 public:
  explicit FailingBuf(std::string good) : good_(std::move(good)) {}

 protected:
  int_type underflow() override {
    if (!served_) {
      served_ = true;
      setg(good_.data(), good_.data(), good_.data() + good_.size());
      return traits_type::to_int_type(good_[0]);
    }
    throw std::ios_base::failure("underflow error reading the file",
                                 std::error_code(EIO, std::system_category()));
  }

 private:
  std::string good_;
  bool served_ = false;
};

TEST(ReadErrors, EndTheReadWithTheLineNotAShortFile) {
  for (const FormatOptions& options : kEveryFormat) {
    FailingBuf buffer("1 2\n1 0\n");
    std::istream in(&buffer);
    const LoadedTransactions loaded = formats::readTransactions(in, "t.txt", options);
    EXPECT_EQ(loaded.error, "t.txt:3: cannot read the file: Input/output error")
        << formats::formatName(options.format);
    EXPECT_EQ(loaded.list.numTransactions(), 0);
  }
}

// /proc/self/mem opens like an empty regular file, and reading it at offset
// 0 (an unmapped address) fails with EIO: a real read error from a real file.
TEST(ReadErrors, ARealReadErrorNamesTheFile) {
  const int fd = ::open("/proc/self/mem", O_RDONLY);
  char byte = 0;
  const bool fails = fd >= 0 && ::read(fd, &byte, 1) < 0 && errno == EIO;
  if (fd >= 0) ::close(fd);
  if (!fails) GTEST_SKIP() << "/proc/self/mem does not fail with EIO here";
  EXPECT_EQ(formats::loadTransactions("/proc/self/mem", {}).error,
            "/proc/self/mem:1: cannot read the file: Input/output error");
}

TEST(NotFiles, FoldersDevicesAndMissingFilesAreRefusedWithOneLine) {
  TempDir dir;
  const std::string folder = dir.path().string();
  EXPECT_EQ(formats::loadTransactions(folder, {}).error,
            folder + ": cannot read transactions from a folder; give a regular file");
  EXPECT_EQ(formats::loadTransactions("/dev/zero", {Format::names, 0, false}).error,
            "/dev/zero: cannot read transactions from a character device; give a regular file");
  const std::string missing = (dir / "missing.txt").string();
  EXPECT_EQ(formats::loadTransactions(missing, {}).error,
            missing + ": cannot open the file: No such file or directory");
  const std::string locked = (dir / "locked.txt").string();
  writeFile(locked, "1\n");
  ::chmod(locked.c_str(), 0);
  if (::access(locked.c_str(), R_OK) != 0) {
    EXPECT_EQ(formats::loadTransactions(locked, {}).error,
              locked + ": cannot open the file: Permission denied");
  }
}

TEST(NotFiles, AFifoIsReadToItsEnd) {
  TempDir dir;
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    const std::string text = "milk bread\r\neggs";
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  });
  const LoadedTransactions loaded = formats::loadTransactions(fifo, {Format::names, 0, false});
  writer.join();
  ASSERT_TRUE(loaded.ok()) << loaded.error;
  EXPECT_EQ(formats_test::labelledRows(loaded), (formats_test::Rows{{"bread", "milk"}, {"eggs"}}));
}

// A path that holds a line end still gives a one-line message.
TEST(Names, APathWithControlBytesIsEscaped) {
  TempDir dir;
  const std::string path = (dir / "two\nlines\x1b[2J.txt").string();
  writeFile(path, "x\n");
  const std::string error = formats::loadTransactions(path, {}).error;
  EXPECT_EQ(error, dir.path().string() +
                       "/two\\nlines\\x1b[2J.txt:1:1: 'x' is not an item "
                       "number; for item names use --format names");
}

// Runs `use` with `fd` as standard input (or with standard input closed, for
// -1), restoring it afterwards.
void withStandardInput(int fd, const std::function<void()>& use) {
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  if (fd >= 0) {
    ASSERT_EQ(::dup2(fd, STDIN_FILENO), STDIN_FILENO);
  } else {
    ::close(STDIN_FILENO);
  }
  use();
  ASSERT_EQ(::dup2(saved, STDIN_FILENO), STDIN_FILENO);
  ::close(saved);
}

TEST(StandardInput, IsReadAsAFileAndNamedInMessages) {
  TempDir dir;
  writeFile(dir / "good.txt", "t1 milk\nt2 eggs\nt1 bread\n");
  writeFile(dir / "bad.txt", "1 2\n3 four\n");
  const int good = ::open((dir / "good.txt").c_str(), O_RDONLY);
  const int bad = ::open((dir / "bad.txt").c_str(), O_RDONLY);
  withStandardInput(good, [] {
    const LoadedTransactions loaded = formats::loadTransactions("-", {Format::tidItem, 0, false});
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    EXPECT_EQ(formats_test::labelledRows(loaded),
              (formats_test::Rows{{"bread", "milk"}, {"eggs"}}));
  });
  withStandardInput(bad, [] {
    EXPECT_EQ(formats::loadTransactions("-", {}).error,
              "standard input:2:3: 'four' is not an item number; for item names use --format "
              "names");
  });
  ::close(good);
  ::close(bad);
}

TEST(StandardInput, AFolderADeviceAndAClosedStreamAreRefused) {
  TempDir dir;
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  withStandardInput(folder, [] {
    EXPECT_EQ(formats::loadTransactions("-", {}).error,
              "standard input: cannot read transactions from a folder");
  });
  ::close(folder);
  const int zero = ::open("/dev/zero", O_RDONLY);
  withStandardInput(zero, [] {
    EXPECT_EQ(formats::loadTransactions("-", {}).error,
              "standard input: cannot read transactions from a device; give a file or a pipe");
  });
  ::close(zero);
  withStandardInput(-1, [] {
    EXPECT_EQ(formats::loadTransactions("-", {}).error,
              "standard input: cannot read: it is closed");
  });
}

// A line far longer than the reader's buffer grows it, in every format.
TEST(LongLines, GrowTheBufferAndReadWhole) {
  std::string names;
  std::string numbers;
  for (int i = 0; i < 300000; ++i) {
    names += "item" + std::to_string(i) + ' ';
    numbers += std::to_string(i * 7) + ' ';
  }
  TempDir dir;
  writeFile(dir / "names.txt", "a\n" + names + "\nb");
  writeFile(dir / "numbers.txt", numbers + "\r\n1");
  const LoadedTransactions named =
      formats::loadTransactions((dir / "names.txt").string(), {Format::names, 0, false});
  ASSERT_TRUE(named.ok()) << named.error;
  EXPECT_EQ(named.list.numTransactions(), 3);
  EXPECT_EQ(named.list.transaction(1).size(), 300000u);
  EXPECT_EQ(named.list.numItems, 300002);
  const LoadedTransactions numbered = formats::loadTransactions((dir / "numbers.txt").string(), {});
  ASSERT_TRUE(numbered.ok()) << numbered.error;
  EXPECT_EQ(numbered.list.numTransactions(), 2);
  EXPECT_EQ(numbered.list.transaction(0).size(), 300000u);
  EXPECT_EQ(numbered.labels.label(numbered.list.transaction(1)[0]), "1");
}

}  // namespace

namespace {

// The project's own small basket file, for the manual: it reads as names,
// and the default numbers format refuses it with the hint a newcomer needs.
TEST(SampleBaskets, ReadAsNamesAndTheNumbersFormatPointsThere) {
  const std::string path = std::string(FORMATS_SAMPLES_DIR) + "/baskets.txt";
  const LoadedTransactions named = formats::loadTransactions(path, {Format::names, 0, false});
  ASSERT_TRUE(named.ok()) << named.error;
  EXPECT_EQ(named.list.numTransactions(), 32);
  EXPECT_EQ(named.list.numItems, 33);
  EXPECT_EQ(named.labels.label(0), "apples");
  EXPECT_EQ(formats::loadTransactions(path, {}).error,
            path + ":1:1: 'diapers' is not an item number; for item names use --format names");
}

}  // namespace
