// A file that changes while it is read is refused, never mined as a file
// that never existed: truncated, grown or rewritten between two reads (the
// test changes the real file from the reader's own hook, on whatever thread
// reads), read on one thread or in blocks on several, and a block that finds
// the end of the input before its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "data/formats/block_input.h"
#include "data/formats/parallel_load.h"
#include "data/formats/transaction_formats.h"
#include "data/input_file.h"
#include "tests/support/test_support.h"

using namespace apriori::data;

namespace {

using formats::LoadedTransactions;
using formats::LoadThreads;
using test_support::TempDir;
using test_support::writeFile;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// About `bytes` of lines "1 2 3", with a line cut in two at every MiB.
std::string linesOf(std::uint64_t bytes) {
  std::string text;
  while (text.size() < bytes) text += "1 2 3 4 5 6 7 8 9 10 11 12\n";
  return text;
}

enum class Change { truncate, grow, rewrite };

struct ChangeCase {
  const char* name;
  Change change;
  LoadThreads threads;
  std::string message;  // after "PATH: "
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class ChangedWhileRead : public testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedWhileRead, IsRefusedWithWhatChanged) {
  const ChangeCase& c = GetParam();
  TempDir dir;
  const std::string path = (dir / "t.txt").string();
  const std::string text = linesOf(3 * kMiB);
  writeFile(path, text);
  std::string error;
  const std::unique_ptr<input::InputFile> file = input::InputFile::open(path, error);
  ASSERT_NE(file, nullptr) << error;
  std::atomic<bool> done{false};
  // Once, before a read that starts past the first MiB.
  file->onRead([&](std::uint64_t offset) {
    if (offset < kMiB || done.exchange(true)) return;
    switch (c.change) {
      case Change::truncate:
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kMiB + 5)), 0);
        break;
      case Change::grow: {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "1 2\n", 4), 4);
        ::close(fd);
        break;
      }
      case Change::rewrite: {
        // Same size, other bytes, and a modification time that shows it
        // (on a coarse clock a write alone might leave it the same).
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "9", 1, static_cast<off_t>(2 * kMiB)), 1);
        const timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 100, 0}};
        ASSERT_EQ(futimens(fd, later), 0);
        ::close(fd);
        break;
      }
    }
  });
  const LoadedTransactions loaded = formats::readInput(*file, path, {}, c.threads);
  EXPECT_TRUE(done.load()) << "the file was never changed";
  EXPECT_EQ(loaded.error, path + ": " + c.message);
  EXPECT_EQ(loaded.list.numTransactions(), 0);
}

const std::string kSize = std::to_string(linesOf(3 * kMiB).size());
const std::string kStay = "; give a file that stays as it is while it is read";

INSTANTIATE_TEST_SUITE_P(
    Input, ChangedWhileRead,
    testing::Values(
        ChangeCase{"TruncatedOnOneThread",
                   Change::truncate,
                   {1, 0},
                   "the file changed while it was read (" + kSize + " bytes when it was opened, " +
                       std::to_string(kMiB + 5) + " bytes after it was read)" + kStay},
        ChangeCase{"TruncatedInBlocks",
                   Change::truncate,
                   {4, 256 * 1024},
                   "the file changed while it was read (" + kSize + " bytes when it was opened, " +
                       std::to_string(kMiB + 5) + " bytes after it was read)" + kStay},
        ChangeCase{"GrownOnOneThread",
                   Change::grow,
                   {1, 0},
                   "the file changed while it was read (" + kSize + " bytes when it was opened, " +
                       std::to_string(linesOf(3 * kMiB).size() + 4) + " bytes after it was read)" +
                       kStay},
        ChangeCase{
            "RewrittenInBlocks",
            Change::rewrite,
            {3, 512 * 1024},
            "the file was written to while it was read (its modification time changed)" + kStay}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// Untouched, the same file reads the same with or without the hook.
TEST(ChangedWhileRead, AnUntouchedFileIsRead) {
  TempDir dir;
  const std::string path = (dir / "t.txt").string();
  writeFile(path, linesOf(2 * kMiB));
  std::string error;
  const std::unique_ptr<input::InputFile> file = input::InputFile::open(path, error);
  ASSERT_NE(file, nullptr);
  std::atomic<int> reads{0};
  file->onRead([&](std::uint64_t) { ++reads; });
  const LoadedTransactions loaded = formats::readInput(*file, path, {}, {4, 128 * 1024});
  EXPECT_TRUE(loaded.ok()) << loaded.error;
  EXPECT_EQ(loaded.list.numTransactions(), static_cast<int>(linesOf(2 * kMiB).size() / 27));
  EXPECT_GT(reads.load(), 8);
}

// Bytes read against the size: an input whose bytes stop before the size it
// gave, as a file cut while its size was taken, ends the blocks' read where
// it stopped, whatever the rows parsed so far say.
class Shrunk : public formats::detail::BlockInput {
 public:
  Shrunk(std::string bytes, std::uint64_t stated) : bytes_(std::move(bytes)), stated_(stated) {}
  std::uint64_t size() const override { return stated_; }
  std::size_t readAt(std::uint64_t offset, std::span<char> to) const override {
    return formats::detail::MemoryInput(bytes_).readAt(offset, to);
  }

 private:
  std::string bytes_;
  std::uint64_t stated_;
};

TEST(ChangedWhileRead, ABlockThatFindsTheEndEarlyStopsTheLoad) {
  const std::string text = linesOf(20000);
  const std::string cut = text.substr(0, 12001);  // a line cut in two
  for (const auto format : {formats::Format::numbers, formats::Format::names}) {
    const Shrunk input(cut, text.size());
    const std::optional<formats::detail::ParallelLoad> load =
        formats::detail::loadInBlocks(input, "f", {format, 0, false}, {3, 1000});
    ASSERT_TRUE(load.has_value());
    ASSERT_TRUE(load->endedAt.has_value());
    EXPECT_EQ(*load->endedAt, 12001u);
  }
}

}  // namespace
