// A destination that cannot take the output: the writer stops writing, asks
// the design to stop, and finish() says which destination and why; a file
// being replaced is left as it was. Never reported as success.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/item_labels.h"
#include "data/output_file.h"
#include "results/itemset_writer.h"
#include "tests/support/test_support.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::results;

namespace {

// Adds itemsets until the writer asks to stop (as a design polls), at most `limit`.
std::size_t feedUntilStop(ItemsetWriter& writer, ItemsetReceiver::Part& part, std::size_t limit) {
  std::size_t added = 0;
  std::vector<int> items = {0, 1, 2};
  while (added < limit && !writer.stopRequested()) {
    items[2] = static_cast<int>(added % 50) + 2;
    part.add(items, 1234);
    ++added;
  }
  return added;
}

TEST(ItemsetWriterFailure, AFullDeviceStopsTheDesignAndIsReportedWithItsName) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  OutputFile file;
  std::string error;
  ASSERT_TRUE(file.open("/dev/full", error)) << error;
  OrderedOutputOptions options;
  options.chunk = 4096;
  ItemsetWriter writer(ItemLabels::identity(60), OutputFormat::text, 100, file, options);
  // OutputFile buffers 256 KiB before its first write: go well past it.
  const std::size_t added = feedUntilStop(writer, writer.first(), 10'000'000);
  EXPECT_TRUE(writer.stopRequested());
  EXPECT_TRUE(writer.failed());
  EXPECT_LT(added, 10'000'000u);
  writer.close(writer.first());
  EXPECT_FALSE(writer.finish(error));
  EXPECT_EQ(error, "cannot write /dev/full: No space left on device");
}

TEST(ItemsetWriterFailure, ASinkThatFailsIsReportedWithItsErrnoText) {
  int calls = 0;
  OrderedOutputOptions options;
  options.chunk = 100;
  ItemsetWriter writer(
      ItemLabels::identity(60), OutputFormat::text, 100,
      [&calls](std::string_view) { return ++calls < 3 ? 0 : EPIPE; }, "standard output", options);
  const std::vector<ItemsetReceiver::Part*> parts = writer.split(writer.first(), 1);
  feedUntilStop(writer, writer.first(), 1000);
  EXPECT_TRUE(writer.stopRequested());
  EXPECT_EQ(calls, 3);  // nothing more was tried after the failure
  // Parts closed after the failure do not write either.
  feedUntilStop(writer, *parts[0], 1000);
  writer.close(writer.first());
  writer.close(*parts[0]);
  EXPECT_EQ(calls, 3);
  std::string error;
  EXPECT_FALSE(writer.finish(error));
  EXPECT_EQ(error, "cannot write standard output: Broken pipe");
}

TEST(ItemsetWriterFailure, ATemporaryFileThatCannotBeMadeIsReportedAndTheOldFileStays) {
  test_support::TempDir dir;
  const auto path = dir / "out.txt";
  test_support::writeFile(path, "the older result\n");
  OutputFile file;
  std::string error;
  ASSERT_TRUE(file.open(path.string(), error)) << error;
  OrderedOutputOptions options;
  options.memoryBudget = 0;
  options.chunk = 1;
  options.spillDirectory = (dir / "no such folder").string();
  ItemsetWriter writer(ItemLabels::identity(60), OutputFormat::text, 100, file, options);
  // The second part waits for the first, so its bytes must go to the temporary file.
  const std::vector<ItemsetReceiver::Part*> parts = writer.split(writer.first(), 1);
  feedUntilStop(writer, *parts[0], 1000);
  EXPECT_TRUE(writer.stopRequested());
  writer.close(*parts[0]);
  writer.close(writer.first());
  EXPECT_FALSE(writer.finish(error));
  EXPECT_EQ(error, "cannot make a temporary file in " + (dir / "no such folder").string() +
                       ": No such file or directory");
  EXPECT_EQ(test_support::readFile(path), "the older result\n");
  // No half-written temporary file beside it.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

TEST(ItemsetWriterFailure, AStoppedRunIsIncompleteAndLeavesTheOlderFile) {
  test_support::TempDir dir;
  const auto path = dir / "out.txt";
  test_support::writeFile(path, "the older result\n");
  OutputFile file;
  std::string error;
  ASSERT_TRUE(file.open(path.string(), error)) << error;
  ItemsetWriter writer(ItemLabels::identity(3), OutputFormat::text, 4, file);
  writer.first().add(std::vector<int>{2}, 1);
  writer.requestStop();  // Ctrl-C: the design returns early
  writer.close(writer.first());
  EXPECT_FALSE(writer.finish(error));
  EXPECT_EQ(error, "stopped before the end: the output is incomplete");
  EXPECT_EQ(test_support::readFile(path), "the older result\n");
}

TEST(ItemsetWriterFailure, AnItemsetForAClosedPartIsRefused) {
  std::string text;
  ItemsetWriter writer(
      ItemLabels::identity(3), OutputFormat::text, 4,
      [&text](std::string_view bytes) {
        text.append(bytes);
        return 0;
      },
      "memory");
  writer.first().add(std::vector<int>{2}, 1);
  writer.close(writer.first());
  EXPECT_THROW(writer.first().add(std::vector<int>{1}, 1), std::logic_error);
  std::string error;
  EXPECT_TRUE(writer.finish(error)) << error;
  EXPECT_EQ(text, "2 (1)\n");
}

TEST(ItemsetWriterFailure, ASuccessfulRunCommitsTheFile) {
  test_support::TempDir dir;
  const auto path = dir / "out.csv";
  OutputFile file;
  std::string error;
  ASSERT_TRUE(file.open(path.string(), error)) << error;
  ItemsetWriter writer(ItemLabels::identity(3), OutputFormat::csv, 4, file);
  writer.first().add(std::vector<int>{2}, 1);
  writer.close(writer.first());
  ASSERT_TRUE(writer.finish(error)) << error;
  EXPECT_FALSE(writer.failed());
  EXPECT_EQ(test_support::readFile(path), "items,size,support,relativeSupport\n2,1,1,0.25\n");
}

}  // namespace
