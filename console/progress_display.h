// A one-line "what is it doing" display on standard error, for runs that take
// a while. A background thread repaints the line a few times a second; the
// line is rewritten in place with a carriage return and erased before
// anything else is printed. When the display is disabled (standard error is
// not a terminal) nothing is written and no thread runs.
//
// The line reads "PROGRAM: ACTIVITY | DETAIL | ELAPSED", e.g.
// "apriori-bench: parallel run, 3 threads | level 2: 120/4950 candidates (2%) | 12.3 s".
// The detail is asked for at every repaint, on the painting thread, so a run
// publishes its figures (atomics it stores into) and the display reads them:
// "12,345 itemsets written, 3.2 MB" costs the run nothing but those stores.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

namespace apriori::console {

// "12.3 s", "4 min 05 s", "2 h 03 min".
std::string formatElapsed(double seconds);

// The text of the line, cut to width - 1 columns so that it never wraps (a
// wrapped line could no longer be rewritten with a carriage return); a width
// of 0 or 1 cuts nothing. An empty detail is left out with its separator.
std::string formatProgressLine(const std::string& program, const std::string& activity,
                               const std::string& detail, double elapsedSeconds, int width);

// The terminal sequences around the line: back to column 0, and erase to the end of the line.
inline constexpr const char* kLineStart = "\r";
inline constexpr const char* kEraseToEnd = "\x1b[K";

class ProgressDisplay {
 public:
  using Clock = std::chrono::steady_clock;
  // The part of the line that changes while one activity goes on; called on
  // the painting thread, so it may only read what is safe to read there.
  using Detail = std::function<std::string()>;

  // Writes to the file descriptor `fd`, and only when `enabled`; the line
  // starts with "PROGRAM: ". It is repainted every `period`, and an activity
  // appears only once it has lasted `delay` (0: at once), so that quick
  // steps do not flicker.
  ProgressDisplay(std::string program, int fd, bool enabled,
                  std::chrono::milliseconds period = std::chrono::milliseconds(200),
                  std::chrono::milliseconds delay = std::chrono::milliseconds(0));
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // Whether `fd` is a terminal: the display is meant to be enabled exactly then.
  static bool isTerminal(int fd);

  bool enabled() const { return enabled_; }

  // Shows `activity` from now on, with its own elapsed time; paints at once
  // (without a delay) and starts the repainting thread if needed.
  void show(const std::string& activity, Detail detail = {});
  // Stops the repainting thread and erases the line. Safe to call when hidden.
  void hide();

  // A stream buffer that forwards to `target` and keeps messages off the
  // progress line: it erases the line before the first character of a
  // message and holds back repainting until the message's line has ended.
  // `target` itself when the display is disabled.
  std::streambuf* guard(std::streambuf* target);

 private:
  class GuardBuffer;

  void run();
  void paintLocked();
  void eraseLocked();
  void writeAll(const std::string& bytes);
  int terminalWidth() const;

  const std::string program_;
  const int fd_;
  const bool enabled_;
  const std::chrono::milliseconds period_;
  const std::chrono::milliseconds delay_;

  std::mutex mutex_;  // guards everything below and every write to fd_
  std::condition_variable wake_;
  std::thread painter_;
  bool stopping_ = false;
  bool visible_ = false;     // the line is on the screen now
  bool midMessage_ = false;  // a guarded message has started a line and not ended it
  std::string activity_;
  Detail detail_;
  Clock::time_point since_;
  std::unique_ptr<GuardBuffer> guard_;
};

}  // namespace apriori::console
