// A one-line "what is it doing" display on standard error for runs that take
// minutes. A background thread repaints the line a few times a second from a
// MiningProgress that the miners update; the line is rewritten in place with a
// carriage return and erased before anything else is printed. When the
// display is disabled (standard error is not a terminal) nothing is written,
// no thread runs and the miners get no progress object at all.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

#include "mining/mining_progress.h"

// What the line shows at one moment; level 0 means no mining level yet
// (loading, or a run that has not reached its first count).
struct ProgressSnapshot {
  int level = 0;
  int levelSize = 0;
  int counted = 0;
};

// "12.3 s", "4 min 05 s", "2 h 03 min".
std::string formatElapsed(double seconds);

// The text of the line, cut to width - 1 columns so that it never wraps
// (a wrapped line could no longer be rewritten with a carriage return).
// Example: "apriori-bench: parallel run, 3 threads | level 2: 120/4950 candidates (2%) | 12.3 s"
std::string formatProgressLine(const std::string& activity, const ProgressSnapshot& snapshot,
                               double elapsedSeconds, int width);

// The terminal sequences around the line: back to column 0, and erase to the end of the line.
inline constexpr const char* kLineStart = "\r";
inline constexpr const char* kEraseToEnd = "\x1b[K";

class ProgressDisplay {
 public:
  using Clock = std::chrono::steady_clock;

  // Writes to the file descriptor `fd`, and only when `enabled`.
  ProgressDisplay(int fd, bool enabled,
                  std::chrono::milliseconds period = std::chrono::milliseconds(200));
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // Enabled exactly when standard error is a terminal.
  static bool stderrIsTerminal();

  bool enabled() const { return enabled_; }

  // Shows `activity` from now on, with its own elapsed time and a fresh level
  // count; paints at once and starts the repainting thread if needed.
  void show(const std::string& activity);
  // Stops the repainting thread and erases the line. Safe to call when hidden.
  void hide();

  // What the miners should update: null when disabled, so that a run whose
  // progress nobody can see does not even store into it.
  MiningProgress* progress() { return enabled_ ? &progress_ : nullptr; }

  // A stream buffer that forwards to `target` and keeps messages off the
  // progress line: it erases the line before the first character of a
  // message and holds back repainting until the message's line has ended.
  std::streambuf* guard(std::streambuf* target);

 private:
  class GuardBuffer;

  void run();
  void paintLocked();
  void eraseLocked();
  void writeAll(const std::string& bytes);
  int terminalWidth() const;

  const int fd_;
  const bool enabled_;
  const std::chrono::milliseconds period_;
  MiningProgress progress_;

  std::mutex mutex_;  // guards everything below and every write to fd_
  std::condition_variable wake_;
  std::thread painter_;
  bool stopping_ = false;
  bool visible_ = false;     // the line is on the screen now
  bool midMessage_ = false;  // a guarded message has started a line and not ended it
  std::string activity_;
  Clock::time_point since_;
  std::unique_ptr<GuardBuffer> guard_;
};
