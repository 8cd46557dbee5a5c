// The progress display shared by the programs: its text, and the display on
// a real pipe standing in for a terminal (painting, repainting from a
// detail that another thread changes, erasing, a delay, guarded messages).
#include "console/progress_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

using namespace apriori::console;

namespace {

using namespace std::chrono_literals;

const std::string kErase = std::string(kLineStart) + kEraseToEnd;

// ---------------------------------------------------------------- the text

struct ElapsedCase {
  double seconds;
  const char* expected;
};

TEST(ProgressFormat, ElapsedTimeReadsInSecondsMinutesOrHours) {
  const ElapsedCase cases[] = {
      {0.0, "0.0 s"},         {-3.0, "0.0 s"},          {0.04, "0.0 s"},
      {12.34, "12.3 s"},      {59.9, "59.9 s"},         {59.96, "1 min 00 s"},
      {245.0, "4 min 05 s"},  {3599.9, "59 min 59 s"},  {3600.0, "1 h 00 min"},
      {7385.0, "2 h 03 min"}, {90061.0, "25 h 01 min"},
  };
  for (const ElapsedCase& c : cases) {
    EXPECT_EQ(formatElapsed(c.seconds), c.expected) << c.seconds << " s";
  }
}

struct LineCase {
  const char* activity;
  const char* detail;
  double seconds;
  int width;
  const char* expected;
};

TEST(ProgressFormat, LineNamesTheProgramTheActivityTheDetailAndTheTime) {
  const LineCase cases[] = {
      {"loading data.txt", "", 1.3, 200, "apriori-bench: loading data.txt | 1.3 s"},
      {"serial run", "level 1: 10/40 items (25%)", 0.5, 200,
       "apriori-bench: serial run | level 1: 10/40 items (25%) | 0.5 s"},
      {"writing out.txt", "12345 itemsets written, 3.2 MB", 75.0, 200,
       "apriori-bench: writing out.txt | 12345 itemsets written, 3.2 MB | 1 min 15 s"},
      // Cut to one column less than the terminal, so it never wraps.
      {"serial run", "level 1: 10/40 items (25%)", 0.5, 30, "apriori-bench: serial run | l"},
      {"loading data.txt", "", 1.3, 40, "apriori-bench: loading data.txt | 1.3 s"},
      {"loading data.txt", "", 1.3, 39, "apriori-bench: loading data.txt | 1.3 "},
      // An unknown width cuts nothing.
      {"loading data.txt", "", 1.3, 0, "apriori-bench: loading data.txt | 1.3 s"},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(formatProgressLine("apriori-bench", c.activity, c.detail, c.seconds, c.width),
              c.expected)
        << c.activity << " width " << c.width;
  }
}

// ------------------------------------------------- the display on a pipe

// A pipe whose read end never blocks, standing in for standard error.
class PipeSink {
 public:
  PipeSink() {
    if (pipe(fds_) != 0) throw std::runtime_error("pipe failed");
    fcntl(fds_[0], F_SETFL, fcntl(fds_[0], F_GETFL) | O_NONBLOCK);
  }
  ~PipeSink() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int writeEnd() const { return fds_[1]; }

  // Everything written so far, accumulated over calls.
  const std::string& drain() {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds_[0], buffer, sizeof buffer)) > 0) {
      text_.append(buffer, static_cast<std::size_t>(n));
    }
    return text_;
  }

  // Waits until `needle` has been written after position `from`; false after 5 s.
  bool waitFor(const std::string& needle, std::size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (drain().find(needle, from) != std::string::npos) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

 private:
  int fds_[2];
  std::string text_;
};

TEST(ProgressDisplayTest, DisabledWritesNothingAndNeverAsksForTheDetail) {
  PipeSink sink;
  ProgressDisplay display("apriori-bench", sink.writeEnd(), false, 5ms);
  std::stringbuf target;
  EXPECT_FALSE(display.enabled());
  EXPECT_EQ(display.guard(&target), &target);
  std::atomic<int> asked{0};
  display.show("serial run", [&] {
    ++asked;
    return std::string("level 1");
  });
  EXPECT_EQ(asked.load(), 0);
  std::this_thread::sleep_for(50ms);
  display.hide();
  EXPECT_EQ(sink.drain(), "");
}

TEST(ProgressDisplayTest, PaintsAtOnceRepaintsTheDetailAndErasesOnHide) {
  PipeSink sink;
  ProgressDisplay display("apriori-bench", sink.writeEnd(), true, 10ms);
  std::atomic<int> counted{0};

  display.show("serial run", [&] {
    const int n = counted.load();
    return n == 0 ? std::string() : "level 2: " + std::to_string(n) + "/100 candidates";
  });
  // The first paint is synchronous: it is there before any repaint could be.
  EXPECT_EQ(sink.drain().rfind("\rapriori-bench: serial run | 0.0 s\x1b[K", 0), 0u) << sink.drain();

  counted.store(40);
  EXPECT_TRUE(sink.waitFor("\rapriori-bench: serial run | level 2: 40/100 candidates | "));

  // A new activity starts its own clock, without the last one's detail.
  const std::size_t before = sink.drain().size();
  display.show("parallel run, 2 threads");
  EXPECT_EQ(sink.drain().substr(before), "\rapriori-bench: parallel run, 2 threads | 0.0 s\x1b[K");

  display.hide();
  const std::string all = sink.drain();
  ASSERT_GE(all.size(), kErase.size());
  EXPECT_EQ(all.substr(all.size() - kErase.size()), kErase);
  // Hidden means stopped: nothing more is painted, and hiding again erases nothing.
  display.hide();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(sink.drain().size(), all.size());

  // It can be shown again after a hide.
  display.show("loading again");
  EXPECT_TRUE(sink.waitFor("loading again", all.size()));
  display.hide();
}

TEST(ProgressDisplayTest, HidingWithoutShowingWritesNothing) {
  PipeSink sink;
  {
    ProgressDisplay display("apriori-bench", sink.writeEnd(), true, 5ms);
    display.hide();
  }
  EXPECT_EQ(sink.drain(), "");
}

TEST(ProgressDisplayTest, GuardedMessagesStartOnAClearedLineAndHoldRepaintsUntilTheirLineEnds) {
  PipeSink sink;
  ProgressDisplay display("apriori-bench", sink.writeEnd(), true, 5ms);
  // The guard forwards to the same pipe, as std::cerr and the display share stderr.
  class FdBuffer : public std::streambuf {
   public:
    explicit FdBuffer(int fd) : fd_(fd) {}

   protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      return ::write(fd_, s, static_cast<std::size_t>(n));
    }
    int_type overflow(int_type c) override {
      const char ch = traits_type::to_char_type(c);
      return ::write(fd_, &ch, 1) == 1 ? c : traits_type::eof();
    }

   private:
    int fd_;
  } target(sink.writeEnd());
  std::ostream err(display.guard(&target));

  display.show("loading data.txt");
  ASSERT_TRUE(sink.waitFor("loading data.txt"));
  err << "data.txt: line 3: item 12";
  const std::size_t partial = sink.drain().size();
  // The line was erased right before the message.
  EXPECT_NE(sink.drain().find(kErase + "data.txt: line 3: item 12"), std::string::npos)
      << sink.drain();
  // While the message's line is open, nothing paints over it.
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(sink.drain().size(), partial) << sink.drain().substr(partial);

  err << " is not below 10\n";
  EXPECT_TRUE(sink.waitFor("\rapriori-bench: loading data.txt", partial));
  EXPECT_NE(sink.drain().find("data.txt: line 3: item 12 is not below 10\n\rapriori-bench: "),
            std::string::npos);
  display.hide();
}

// What a long run will use: a figure another thread keeps changing, read by
// the display at every repaint; and a delay, so that a step shorter than it
// never shows (nor leaves a line to erase).
TEST(ProgressDisplayTest, RepaintsADetailThatAnotherThreadChangesAndWaitsOutTheDelay) {
  PipeSink sink;
  std::atomic<long long> written{0};
  ProgressDisplay display("apriori-mine", sink.writeEnd(), true, 10ms, 150ms);
  display.show("writing out.txt",
               [&] { return std::to_string(written.load()) + " itemsets written"; });
  display.hide();
  EXPECT_EQ(sink.drain(), "") << "a step shorter than the delay painted";

  display.show("writing out.txt",
               [&] { return std::to_string(written.load()) + " itemsets written"; });
  std::thread run([&] {
    for (int i = 1; i <= 50; ++i) {
      written.store(i * 1000);
      std::this_thread::sleep_for(10ms);
    }
  });
  EXPECT_TRUE(sink.waitFor("\rapriori-mine: writing out.txt | "));
  run.join();
  EXPECT_TRUE(sink.waitFor("\rapriori-mine: writing out.txt | 50000 itemsets written | "));
  display.hide();
  const std::string all = sink.drain();
  EXPECT_EQ(all.substr(all.size() - kErase.size()), kErase);
}

}  // namespace
