// The parts of the output are written in part order whatever the threads'
// timing: a search that splits its work over many OpenMP threads, with memory
// budgets so small that every waiting part goes through the temporary file,
// writes the same bytes as one thread writing everything into one part.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "data/item_labels.h"
#include "results/itemset_writer.h"
#include "tests/support/test_support.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::results;

namespace {

constexpr int kItems = 14;

std::uint64_t mix(std::uint64_t x) {
  x = (x ^ (x >> 31)) * 0x7fb5d329728ea185ull;
  x = (x ^ (x >> 27)) * 0x81dadef4bc2dd44dull;
  return x ^ (x >> 33);
}

// Branches waiting for a thread, taken newest first as a depth-first search
// with a work stack would. (A queue of its own rather than OpenMP tasks,
// whose recycled task memory ThreadSanitizer cannot follow.)
struct Branch {
  ItemsetReceiver::Part* part;
  std::vector<int> prefix;
  std::uint64_t seed;
};

class Branches {
 public:
  void push(Branch branch) {
    const std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(branch));
    ++unfinished_;
  }
  // A branch to search, or nothing when none waits now.
  std::optional<Branch> take() {
    const std::lock_guard lock(mutex_);
    if (waiting_.empty()) return std::nullopt;
    Branch branch = std::move(waiting_.back());
    waiting_.pop_back();
    return branch;
  }
  void finished() {
    const std::lock_guard lock(mutex_);
    --unfinished_;
  }
  bool allFinished() {
    const std::lock_guard lock(mutex_);
    return unfinished_ == 0;
  }

 private:
  std::mutex mutex_;
  std::vector<Branch> waiting_;
  std::size_t unfinished_ = 0;
};

// A made-up depth-first search: the itemset `prefix`, then its extensions
// by each later item, while a hash of the prefix says it is "frequent".
// Down to `splitDepth`, a branch's extensions go into new parts right after
// `part`, each searched by whichever thread takes it; some threads wait a
// little first, so parts finish in a scrambled order.
void search(ItemsetReceiver& out, ItemsetReceiver::Part& part, std::vector<int>& prefix,
            std::uint64_t seed, int splitDepth, Branches& branches) {
  const std::uint64_t h = mix(seed);
  part.add(prefix, static_cast<std::int64_t>(1000 + h % 4000));
  std::vector<int> next;
  const int from = prefix.empty() ? 0 : prefix.back() + 1;
  for (int item = from; item < kItems; ++item) {
    if (prefix.size() < 2 || mix(seed * 31 + static_cast<std::uint64_t>(item)) % 3 != 0) {
      next.push_back(item);
    }
  }
  if (next.empty()) return;
  if (static_cast<int>(prefix.size()) < splitDepth) {
    const std::vector<ItemsetReceiver::Part*> parts = out.split(part, next.size());
    // The part itself gets one more itemset after the split: it goes before
    // the new parts.
    part.add(prefix, 7);
    for (std::size_t i = 0; i < next.size(); ++i) {
      std::vector<int> child = prefix;
      child.push_back(next[i]);
      branches.push({parts[i], std::move(child), seed * 131 + static_cast<std::uint64_t>(next[i])});
    }
    return;
  }
  part.add(prefix, 7);
  for (int item : next) {
    prefix.push_back(item);
    search(out, part, prefix, seed * 131 + static_cast<std::uint64_t>(item), splitDepth, branches);
    prefix.pop_back();
  }
}

// Every thread of an OpenMP team takes branches until all are searched; a
// branch's part is closed as soon as its own itemsets are in, while others
// still run, so a part may become the head while it is being filled.
void searchAll(ItemsetReceiver& out, int threads, int splitDepth) {
  Branches branches;
  branches.push({&out.first(), {}, 1});
#pragma omp parallel num_threads(threads)
  while (!branches.allFinished()) {
    std::optional<Branch> branch = branches.take();
    if (!branch) {
      std::this_thread::yield();
      continue;
    }
    if (threads > 1 && mix(branch->seed) % 4 == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(mix(branch->seed) % 300));
    }
    search(out, *branch->part, branch->prefix, branch->seed, splitDepth, branches);
    out.close(*branch->part);
    branches.finished();
  }
}

struct Outcome {
  std::string bytes;
  std::uint64_t itemsets = 0;
  std::uint64_t spilled = 0;
};

Outcome mine(OutputFormat format, int threads, int splitDepth, std::size_t budget,
             std::size_t chunk) {
  Outcome run;
  OrderedOutputOptions options;
  options.memoryBudget = budget;
  options.chunk = chunk;
  ItemsetWriter writer(
      ItemLabels::identity(kItems), format, 5000,
      [&run](std::string_view bytes) {
        run.bytes.append(bytes);
        return 0;
      },
      "memory", options);
  searchAll(writer, threads, splitDepth);
  std::string error;
  EXPECT_TRUE(writer.finish(error)) << error;
  run.itemsets = writer.itemsets();
  run.spilled = writer.bytesSpilled();
  return run;
}

TEST(ItemsetWriterOrder, ManyThreadsAndTinyBudgetsWriteTheBytesOfOneThread) {
  for (OutputFormat format : {OutputFormat::text, OutputFormat::csv, OutputFormat::jsonl}) {
    const Outcome serial = mine(format, 1, 0, std::size_t{64} << 20, std::size_t{64} << 10);
    ASSERT_GT(serial.itemsets, 2000u);
    ASSERT_EQ(serial.spilled, 0u);
    struct Setting {
      int threads, splitDepth;
      std::size_t budget, chunk;
    };
    for (const Setting s :
         {Setting{8, 1, 0, 1}, Setting{3, 1, 0, 16}, Setting{8, 3, 0, 1}, Setting{8, 2, 1, 7},
          Setting{4, 3, 300, 64}, Setting{8, 4, std::size_t{8} << 20, std::size_t{128} << 10},
          Setting{1, 3, 0, 1}}) {
      const Outcome parallel = mine(format, s.threads, s.splitDepth, s.budget, s.chunk);
      EXPECT_EQ(parallel.itemsets, serial.itemsets);
      EXPECT_TRUE(parallel.bytes == serial.bytes)
          << outputFormatName(format) << ", " << s.threads << " threads, split depth "
          << s.splitDepth << ", budget " << s.budget << ", chunk " << s.chunk << ": "
          << parallel.bytes.size() << " bytes against " << serial.bytes.size();
    }
  }
}

// The same in one thread, step by step: a waiting part spills, becomes the
// head while still open, and must write what it spilled before what it holds.
TEST(ItemsetWriterOrder, APartThatBecomesTheHeadWhileOpenWritesItsSpilledBytesFirst) {
  test_support::TempDir spillFolder;
  std::string text;
  OrderedOutputOptions options;
  options.memoryBudget = 0;
  options.chunk = 1;
  options.spillDirectory = spillFolder.path().string();
  ItemsetWriter writer(
      ItemLabels::identity(9), OutputFormat::text, 10,
      [&text](std::string_view bytes) {
        text.append(bytes);
        return 0;
      },
      "memory", options);
  const std::vector<ItemsetReceiver::Part*> parts = writer.split(writer.first(), 2);
  writer.first().add(std::vector<int>{0}, 9);
  parts[0]->add(std::vector<int>{1}, 8);
  parts[0]->add(std::vector<int>{1, 2}, 7);
  parts[1]->add(std::vector<int>{5}, 4);
  EXPECT_EQ(text, "0 (9)\n");
  EXPECT_GT(writer.bytesSpilled(), 0u);
  writer.close(writer.first());
  // parts[0] is the head now; its next itemset goes out after the spilled ones.
  parts[0]->add(std::vector<int>{1, 3}, 6);
  EXPECT_EQ(text, "0 (9)\n1 (8)\n1 2 (7)\n1 3 (6)\n");
  writer.close(*parts[1]);  // waits for parts[0]
  EXPECT_EQ(text, "0 (9)\n1 (8)\n1 2 (7)\n1 3 (6)\n");
  parts[0]->add(std::vector<int>{1, 4}, 5);
  writer.close(*parts[0]);
  std::string error;
  ASSERT_TRUE(writer.finish(error)) << error;
  EXPECT_EQ(text, "0 (9)\n1 (8)\n1 2 (7)\n1 3 (6)\n1 4 (5)\n5 (4)\n");
  // The temporary file had no name: nothing is left in its folder.
  EXPECT_TRUE(std::filesystem::is_empty(spillFolder.path()));
}

TEST(ItemsetWriterOrder, APartNeverClosedIsReportedNotWrittenAsComplete) {
  std::string text;
  ItemsetWriter writer(
      ItemLabels::identity(4), OutputFormat::text, 10,
      [&text](std::string_view bytes) {
        text.append(bytes);
        return 0;
      },
      "memory");
  const std::vector<ItemsetReceiver::Part*> parts = writer.split(writer.first(), 2);
  writer.first().add(std::vector<int>{0}, 3);
  parts[1]->add(std::vector<int>{2}, 1);
  writer.close(*parts[1]);
  writer.close(writer.first());  // parts[0] stays open
  std::string error;
  EXPECT_FALSE(writer.finish(error));
  EXPECT_NE(error.find("incomplete"), std::string::npos) << error;
  // What was written is a whole prefix of the output, in order.
  EXPECT_EQ(text, "0 (3)\n");
}

TEST(ItemsetWriterOrder, SplittingAPartAlreadyWrittenIsRefused) {
  ItemsetWriter writer(
      ItemLabels::identity(4), OutputFormat::text, 10, [](std::string_view) { return 0; },
      "memory");
  const std::vector<ItemsetReceiver::Part*> parts = writer.split(writer.first(), 1);
  ItemsetReceiver::Part& first = writer.first();
  writer.close(first);
  EXPECT_THROW(writer.split(first, 1), std::logic_error);
  writer.close(*parts[0]);
  std::string error;
  EXPECT_TRUE(writer.finish(error)) << error;
}

}  // namespace
