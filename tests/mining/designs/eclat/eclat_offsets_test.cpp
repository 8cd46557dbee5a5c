// The eclat design writing a file at offsets (the first part streamed, the
// others recorded, then written by every thread at their own offsets): the
// same bytes as one thread writing alone, in every format, target, size
// limit and form of sets, with parts, checkpoints and ranges cut at every
// node; the records' memory; a stop while recording or writing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "console/signals.h"
#include "data/item_labels.h"
#include "data/output_file.h"
#include "mining/designs/eclat/eclat.h"
#include "results/itemset_writer.h"
#include "tests/mining/designs/eclat/eclat_test_support.h"
#include "tests/support/test_support.h"

using namespace apriori::console;
using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::results;

namespace {

using namespace eclat_test;

constexpr OutputFormat kFormats[] = {OutputFormat::text, OutputFormat::csv, OutputFormat::jsonl};

// Names that quote or escape in every format, one per item.
ItemLabels namesFor(int items) {
  std::vector<std::string> names;
  const char* const odd[] = {"whole milk", "a,b",      "say \"hi\"", "caf\xc3\xa9",
                             "\xff\xfe",   "=SUM(A1)", "+1",         "-2",
                             "@home",      "size(L)",  "",           " x"};
  for (int item = 0; item < items; ++item) {
    names.push_back(item < 12 ? odd[item] : "item" + std::to_string(item));
  }
  return ItemLabels::names(std::move(names));
}

// What the design writes into a real file through the itemset writer.
std::string minedFile(const EclatData& data, const ItemLabels& labels, OutputFormat format,
                      const MineParams& params, const EclatOptions& options,
                      const test_support::TempDir& dir, EclatTrace* trace = nullptr) {
  const auto path = dir / "out.txt";
  OutputFile file;
  std::string error;
  EXPECT_TRUE(file.open(path.string(), error)) << error;
  ItemsetWriter writer(labels, format, data.numTransactions(), file);
  data.mine(params, writer, options, trace);
  EXPECT_TRUE(writer.finish(error)) << error;
  return test_support::readFile(path);
}

// Every cut the design can make: handouts at every node, a checkpoint before
// every recorded node, a range from every checkpoint.
EclatOptions cutEverywhere(const SetConfig& config) {
  EclatOptions options = splitEverything(config);
  options.tasks.spacing = {1, 1};
  options.tasks.rangeBytes = 1;
  return options;
}

struct Limits {
  int minSize, maxSize;
};
constexpr Limits kLimits[] = {{1, 0}, {2, 3}, {3, 0}};

// One run of the table below: a form of sets, a format, size limits.
struct Case {
  const SetConfig* config;
  OutputFormat format;
  Limits limits;
};

// Every form in text, and every format and size limit with the automatic
// forms: the forms change the search, the formats and limits the bytes.
std::vector<Case> cases() {
  std::vector<Case> all;
  for (const SetConfig& config : kConfigs) all.push_back({&config, OutputFormat::text, {1, 0}});
  for (OutputFormat format : kFormats) {
    for (const Limits& limits : kLimits) all.push_back({&kConfigs[0], format, limits});
  }
  return all;
}

TEST(EclatOffsets, EveryThreadCountWritesTheBytesOfOneThread) {
  const int most = std::max(4, static_cast<int>(std::thread::hardware_concurrency()));
  test_support::TempDir dir;
  for (const DataCase& c : dataCases()) {
    const EclatData data(TransactionList::fromRows(c.rows, c.numItems));
    const ItemLabels labels[] = {ItemLabels::identity(c.numItems), namesFor(c.numItems)};
    for (Target target : {Target::all, Target::closed, Target::maximal}) {
      for (const Case& run : cases()) {
        const ItemLabels& names = labels[static_cast<int>(run.format) % 2];
        const MineParams params =
            paramsOf(c.supports[1], 1, target, run.limits.minSize, run.limits.maxSize);
        const std::string expected = minedFile(data, names, run.format, params, {}, dir);
        for (int threads : {2, 3, 4, most}) {
          SCOPED_TRACE(std::string(c.name) + ", target " +
                       std::to_string(static_cast<int>(target)) + ", sizes " +
                       std::to_string(run.limits.minSize) + " to " +
                       std::to_string(run.limits.maxSize) + ", format " +
                       std::to_string(static_cast<int>(run.format)) + ", " + run.config->name +
                       ", " + std::to_string(threads) + " threads");
          MineParams many = params;
          many.threads = threads;
          EclatTrace trace;
          EXPECT_EQ(
              minedFile(data, names, run.format, many, cutEverywhere(*run.config), dir, &trace),
              expected);
          if (expected.size() > 4000 && target == Target::all) {
            EXPECT_TRUE(trace.recorded) << "the output went in one pass";
            EXPECT_GT(trace.ranges, 10u);
          }
        }
      }
    }
  }
}

// Names a spreadsheet would run (guarded in csv: a ' inside the quotes of
// a line that starts with one) in every row, so that the root's own lines
// start at them, and among the others.
TEST(EclatOffsets, GuardedNamesAtTheStartOfLinesAreCountedAsWritten) {
  std::mt19937 rng(3);
  Rows rows = randomRows(rng, 120, 30, 10, 0.9, 0.3);
  for (auto& row : rows) row.insert(row.end(), {5, 6, 7, 8});  // "=SUM(A1)" +1 -2 @home
  for (std::size_t r = 0; r < rows.size(); r += 3) rows[r].push_back(40);
  for (auto& row : rows) {
    std::sort(row.begin(), row.end());
    row.erase(std::unique(row.begin(), row.end()), row.end());
  }
  const EclatData data(TransactionList::fromRows(rows, 41));
  const ItemLabels names = namesFor(41);
  test_support::TempDir dir;
  for (Target target : {Target::all, Target::closed, Target::maximal}) {
    const std::string expected =
        minedFile(data, names, OutputFormat::csv, paramsOf(30, 1, target), {}, dir);
    // A line of the root's own starts with the guarded +1 (=SUM(A1) is quoted
    // as a token, not guarded).
    if (target == Target::all) {
      ASSERT_NE(expected.find("\n\"'+1"), std::string::npos) << "no guarded line";
    }
    for (int threads : {2, 4}) {
      EXPECT_EQ(minedFile(data, names, OutputFormat::csv, paramsOf(30, threads, target),
                          cutEverywhere(kConfigs[0]), dir),
                expected)
          << "target " << static_cast<int>(target) << ", " << threads << " threads";
    }
    // Recorded whole, the root's own lines too (counted with an empty prefix).
    OutputFile file;
    std::string error;
    ASSERT_TRUE(file.open((dir / "out.txt").string(), error)) << error;
    ItemsetWriter writer(names, OutputFormat::csv, data.numTransactions(), file);
    writer.close(writer.first());
    OffsetOutput& offsets = *writer.offsets();
    const MineParams params = paramsOf(30, 2, target);
    const EclatRecording all = data.record(params, offsets.sizer(), 0, data.branches(params),
                                           writer, cutEverywhere(kConfigs[0]));
    ASSERT_TRUE(offsets.reserve(all.bytes()));
    data.write(all, 0, offsets, writer, 2);
    ASSERT_TRUE(writer.finish(error)) << error;
    EXPECT_EQ(test_support::readFile(dir / "out.txt"), expected) << "recorded whole";
  }
}

// The default rules (handouts only to idle threads, checkpoints and ranges
// by the output's size) on a search long enough for every thread to come.
TEST(EclatOffsets, LazySplittingWritesTheBytesOfOneThread) {
  std::mt19937 rng(5);
  const Rows rows = randomRows(rng, 400, 40, 40, 0.9, 0.5);
  const EclatData data(TransactionList::fromRows(rows, 40));
  test_support::TempDir dir;
  for (OutputFormat format : kFormats) {
    const ItemLabels names = namesFor(40);
    const std::string expected = minedFile(data, names, format, paramsOf(100, 1), {}, dir);
    EXPECT_GT(expected.size(), std::size_t{4} << 20);
    for (int threads : {2, 4, 8}) {
      EclatTrace trace;
      EXPECT_EQ(minedFile(data, names, format, paramsOf(100, threads), {}, dir, &trace), expected)
          << threads << " threads";
      // Records are a few bytes a node, against tens of bytes a line.
      EXPECT_LT(trace.recordBytes, expected.size() / 4);
    }
  }
}

// Records beyond their memory budget go to a temporary file and come back
// from it: the same bytes with none of them in memory, with some in memory
// and the rest in the file, with pieces of one record or of many, and
// ranges that start and end inside pieces or take several of them.
TEST(EclatOffsets, RecordsKeptInATemporaryFileWriteTheBytesOfOneThread) {
  struct Storage {
    std::size_t budget, chunk;
    std::uint64_t rangeBytes;  // 0: by the output's size
  };
  const Storage storages[] = {{0, 1, 1}, {0, 1, 0}, {0, 300, 1}, {0, 4096, 0}, {2000, 100, 7}};
  test_support::TempDir dir, spill;
  std::mt19937 rng(9);
  const Rows rows = randomRows(rng, 300, 30, 30, 0.9, 0.5);
  const EclatData data(TransactionList::fromRows(rows, 30));
  const ItemLabels names = namesFor(30);
  for (Target target : {Target::all, Target::closed, Target::maximal}) {
    for (OutputFormat format : kFormats) {
      const MineParams one = paramsOf(90, 1, target);
      const std::string expected = minedFile(data, names, format, one, {}, dir);
      ASSERT_GT(expected.size(), 4000u);
      for (const Storage& storage : storages) {
        for (int threads : {2, 3}) {
          SCOPED_TRACE("target " + std::to_string(static_cast<int>(target)) + ", format " +
                       std::to_string(static_cast<int>(format)) + ", budget " +
                       std::to_string(storage.budget) + ", pieces of " +
                       std::to_string(storage.chunk) + ", " + std::to_string(threads) + " threads");
          EclatOptions options = cutEverywhere(kConfigs[0]);
          options.tasks.records = {storage.budget, storage.chunk, spill.path().string()};
          options.tasks.rangeBytes = storage.rangeBytes;
          MineParams many = one;
          many.threads = threads;
          EclatTrace trace;
          EXPECT_EQ(minedFile(data, names, format, many, options, dir, &trace), expected);
          EXPECT_GT(trace.recordsSpilled, 0u) << "nothing went to the file";
        }
      }
    }
  }
  // Unnamed: nothing is left in its folder.
  EXPECT_TRUE(std::filesystem::is_empty(spill.path()));
}

// What stays in memory is the budget, the pieces being filled and the
// checkpoints, whatever the output: with a budget of none, a few per cent of
// what the records take in memory (a piece given to the file keeps none of
// its room).
TEST(EclatOffsets, RecordsBeyondTheBudgetLeaveMemory) {
  std::mt19937 rng(5);
  const EclatData data(TransactionList::fromRows(randomRows(rng, 400, 40, 40, 0.9, 0.5), 40));
  const ItemLabels names = ItemLabels::identity(40);
  test_support::TempDir dir;
  const std::string expected =
      minedFile(data, names, OutputFormat::text, paramsOf(100, 1), {}, dir);
  EclatOptions kept;
  kept.tasks.gather = true;  // every thread there: the output goes in two passes
  EclatTrace inMemory;
  ASSERT_EQ(minedFile(data, names, OutputFormat::text, paramsOf(100, 4), kept, dir, &inMemory),
            expected);
  ASSERT_TRUE(inMemory.recorded);
  EXPECT_EQ(inMemory.recordsSpilled, 0u);
  EclatOptions spilled = kept;
  spilled.tasks.records.budget = 0;
  spilled.tasks.records.chunk = 4096;
  EclatTrace inFile;
  ASSERT_EQ(minedFile(data, names, OutputFormat::text, paramsOf(100, 4), spilled, dir, &inFile),
            expected);
  ASSERT_TRUE(inFile.recorded);
  EXPECT_GT(inFile.recordsSpilled, inMemory.recordBytes / 2);
  EXPECT_LT(inFile.recordBytes, inMemory.recordBytes / 16)
      << inFile.recordBytes << " bytes of records in memory against " << inMemory.recordBytes;
}

// A temporary file that cannot be made fails the search with the reason;
// the older output stays and nothing is left beside it.
TEST(EclatOffsets, RecordsThatCannotGoToTheirFileFailTheRunAndKeepTheOlderFile) {
  std::mt19937 rng(5);
  const EclatData data(TransactionList::fromRows(randomRows(rng, 400, 40, 40, 0.9, 0.5), 40));
  test_support::TempDir dir;
  const auto path = dir / "out.txt";
  test_support::writeFile(path, "the older result\n");
  const std::string missing = (dir / "no such folder").string();
  EclatOptions options;
  options.tasks.gather = true;
  options.tasks.records = {0, 4096, missing};
  {
    OutputFile file;
    std::string error;
    ASSERT_TRUE(file.open(path.string(), error)) << error;
    ItemsetWriter writer(ItemLabels::identity(40), OutputFormat::text, 400, file);
    try {
      data.mine(paramsOf(100, 4), writer, options);
      ADD_FAILURE() << "the run went on without its records";
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(),
                   ("cannot make the temporary file that holds the records of the output in " +
                    missing + ": No such file or directory")
                       .c_str());
    }
    // A run that failed is not committed (apriori-mine discards it).
  }
  EXPECT_EQ(test_support::readFile(path), "the older result\n");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ++entries;
  EXPECT_EQ(entries, 1u) << "a temporary file was left";
}

// Shares of the root's branches, as processes would take them: each sized
// alone, offsets from the sizes of the shares before it, each written at its
// own into one file; the bytes of one thread mining all, for 1 to 3 shares
// cut anywhere, 1 or 3 threads a share, every format and target.
TEST(EclatOffsets, SharesOfTheBranchesWrittenAtTheirOffsetsMakeTheWholeFile) {
  test_support::TempDir dir;
  const auto path = dir / "out.txt";
  for (const DataCase& c : dataCases()) {
    const EclatData data(TransactionList::fromRows(c.rows, c.numItems));
    const ItemLabels names = namesFor(c.numItems);
    for (Target target : {Target::all, Target::closed, Target::maximal}) {
      for (OutputFormat format : kFormats) {
        const MineParams one = paramsOf(c.supports[1], 1, target);
        const std::string expected = minedFile(data, names, format, one, {}, dir);
        const int branches = data.branches(one);
        for (int shares : {1, 2, 3}) {
          for (int threads : {1, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", target " +
                         std::to_string(static_cast<int>(target)) + ", format " +
                         std::to_string(static_cast<int>(format)) + ", " + std::to_string(shares) +
                         " shares of " + std::to_string(branches) + " branches, " +
                         std::to_string(threads) + " threads");
            OutputFile file;
            std::string error;
            ASSERT_TRUE(file.open(path.string(), error)) << error;
            ItemsetWriter writer(names, format, data.numTransactions(), file);
            writer.close(writer.first());  // the csv header alone
            OffsetOutput& offsets = *writer.offsets();
            MineParams params = one;
            params.threads = threads;
            // Uneven cuts: the first share small, the last one to the end.
            std::vector<EclatRecording> recorded;
            std::vector<std::uint64_t> at{0};
            for (int k = 0; k < shares; ++k) {
              const int begin = branches * k * k / (shares * shares);
              const int end =
                  k + 1 == shares ? branches : branches * (k + 1) * (k + 1) / (shares * shares);
              recorded.push_back(data.record(params, offsets.sizer(), begin, end, writer,
                                             cutEverywhere(kConfigs[0])));
              at.push_back(at.back() + recorded.back().bytes());
            }
            ASSERT_TRUE(offsets.reserve(at.back()));
            // Written last share first, as processes finish in any order.
            for (int k = shares; k-- > 0;)
              data.write(recorded[static_cast<std::size_t>(k)], at[static_cast<std::size_t>(k)],
                         offsets, writer, threads);
            ASSERT_TRUE(writer.finish(error)) << error;
            EXPECT_EQ(test_support::readFile(path), expected);
          }
        }
      }
    }
  }
}

// The moments of a run writing at offsets where a signal may come.
enum class Moment { searching, beforeRoom, afterRoom, writing, committing };

// The writer as a run gives it to the design, raising `number` at `moment`.
class SignalAt final : public ItemsetReceiver, public OffsetOutput {
 public:
  SignalAt(ItemsetWriter& writer, Moment moment, int number)
      : writer_(writer), offsets_(*writer.offsets()), moment_(moment), number_(number) {
    first_.owner = this;
  }
  Part& first() override { return first_; }
  std::vector<Part*> split(Part& at, std::size_t n) override {
    return writer_.split(&at == &first_ ? writer_.first() : at, n);
  }
  void close(Part& part) override {
    writer_.close(&part == &first_ ? writer_.first() : part);
    // The streamed part ends while the other threads search on.
    if (&part == &first_ && moment_ == Moment::searching) raise(number_);
  }
  OffsetOutput* offsets() override { return this; }
  const ItemsetSizer& sizer() const override { return offsets_.sizer(); }
  bool reserve(std::uint64_t bytes) override {
    if (moment_ == Moment::beforeRoom) raise(number_);
    const bool reserved = offsets_.reserve(bytes);
    if (moment_ == Moment::afterRoom) raise(number_);
    return reserved;
  }
  Part& region(std::uint64_t offset, std::uint64_t bytes) override {
    return offsets_.region(offset, bytes);
  }
  void endRegion(Part& region) override {
    offsets_.endRegion(region);
    if (moment_ == Moment::writing && ++regions_ == 3) raise(number_);
  }

 private:
  struct First final : Part {
    SignalAt* owner = nullptr;
    void add(std::span<const int> items, std::int64_t support) override {
      owner->writer_.first().add(items, support);
    }
  };
  ItemsetWriter& writer_;
  OffsetOutput& offsets_;
  Moment moment_;
  int number_;
  First first_;
  std::atomic<int> regions_{0};  // regions end on any thread
};

// A signal at any moment of a run writing at offsets: the run ends by it,
// the older file whole, no temporary file beside it. SIGINT and SIGTERM are
// noted and the run stops cleanly (as apriori-mine's); SIGHUP ends the
// program at once, its temporary file removed.
TEST(EclatOffsets, ASignalAtAnyMomentKeepsTheOlderFile) {
  std::mt19937 rng(5);
  const EclatData data(TransactionList::fromRows(randomRows(rng, 400, 40, 40, 0.9, 0.5), 40));
  EclatOptions options;
  options.tasks.gather = true;  // every thread there: the output goes in two passes
  test_support::TempDir dir;
  const auto path = dir / "out.txt";
  for (Moment moment : {Moment::searching, Moment::beforeRoom, Moment::afterRoom, Moment::writing,
                        Moment::committing}) {
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE("moment " + std::to_string(static_cast<int>(moment)) + ", signal " +
                   std::to_string(number));
      test_support::writeFile(path, "the older result\n");
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        OutputFile file;
        std::string error;
        if (!file.open(path.string(), error)) _exit(3);
        const StopOnSignal stop;
        ItemsetWriter writer(ItemLabels::identity(40), OutputFormat::text, 400, file);
        SignalAt receiver(writer, moment, number);
        receiver.stopWhen(StopOnSignal::flag());
        writer.stopWhen(StopOnSignal::flag());
        data.mine(paramsOf(110, 3), receiver, options);
        if (moment == Moment::committing) raise(number);
        const bool done = writer.finish(error);
        if (StopOnSignal::received() != 0) endAsSignal(StopOnSignal::received());
        _exit(done ? 4 : 5);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), number);
      EXPECT_TRUE(test_support::readFile(path) == "the older result\n") << "replaced";
      std::size_t entries = 0;
      for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
      EXPECT_EQ(entries, 1u) << "a temporary file was left";
    }
  }
}

}  // namespace
