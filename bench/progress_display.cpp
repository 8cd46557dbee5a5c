/*
 * Keeps one status line repainted on a terminal while messages share the same screen. show()
 * paints and starts a painter thread, which repaints every period until hide() stops and joins it.
 * The stream buffer from guard() erases the line before passing a message on, and painting pauses
 * until that message ends its line. One mutex covers the line's state and the writes, so painter,
 * messages and controlling thread take turns.
 */
#include "bench/progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

std::string formatElapsed(double seconds) {
  // Written as a negation so that NaN becomes 0 too.
  if (!(seconds > 0)) seconds = 0;
  char text[48];
  if (seconds < 59.95) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else if (seconds < 3600) {
    // 59.95 s and up no longer fit "59.9 s"; they read as the whole minute.
    const long whole = std::max(60L, std::lround(std::floor(seconds)));
    std::snprintf(text, sizeof text, "%ld min %02ld s", whole / 60, whole % 60);
  } else {
    const long minutes = std::lround(std::floor(seconds / 60));
    std::snprintf(text, sizeof text, "%ld h %02ld min", minutes / 60, minutes % 60);
  }
  return text;
}

std::string formatProgressLine(const std::string& activity, const ProgressSnapshot& snapshot,
                               double elapsedSeconds, int width) {
  std::string line = "apriori-bench: " + activity;
  if (snapshot.level > 0) {
    const int size = snapshot.levelSize < 0 ? 0 : snapshot.levelSize;
    // The three numbers are read one by one while the miner moves on, so a
    // count may briefly belong to the previous level.
    const int counted =
        snapshot.counted < 0 ? 0 : (snapshot.counted > size ? size : snapshot.counted);
    line += " | level " + std::to_string(snapshot.level) + ": " + std::to_string(counted) + "/" +
            std::to_string(size) + (snapshot.level == 1 ? " items" : " candidates");
    if (size > 0) {
      // Widened first: counted * 100 would overflow an int from 21474837 on.
      line += " (" + std::to_string(static_cast<long long>(counted) * 100 / size) + "%)";
    }
  }
  line += " | " + formatElapsed(elapsedSeconds);
  if (width > 1 && line.size() >= static_cast<std::size_t>(width)) {
    line.resize(static_cast<std::size_t>(width - 1));
  }
  return line;
}

// No put area is set up, so single characters reach overflow() and longer text xsputn(), and
// nothing waits in this buffer outside the lock.
class ProgressDisplay::GuardBuffer : public std::streambuf {
 public:
  GuardBuffer(ProgressDisplay& display, std::streambuf* target)
      : display_(display), target_(target) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n <= 0) return 0;
    std::lock_guard<std::mutex> lock(display_.mutex_);
    display_.eraseLocked();
    const std::streamsize written = target_->sputn(s, n);
    target_->pubsync();
    // A message built from several << calls arrives in pieces; the last character of each piece
    // decides whether the painter may draw again.
    display_.midMessage_ = s[n - 1] != '\n';
    return written;
  }

  int sync() override { return target_->pubsync(); }

 private:
  ProgressDisplay& display_;
  std::streambuf* target_;
};

ProgressDisplay::ProgressDisplay(int fd, bool enabled, std::chrono::milliseconds period)
    : fd_(fd), enabled_(enabled), period_(period) {}

// Joins the painter before the members it uses are destroyed; destroying a joinable std::thread
// would end the program.
ProgressDisplay::~ProgressDisplay() { hide(); }

bool ProgressDisplay::stderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

void ProgressDisplay::show(const std::string& activity) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  activity_ = activity;
  since_ = Clock::now();
  progress_.startLevel(0, 0);
  if (!midMessage_) paintLocked();
  // A painter still running is kept and picks up the new activity; after hide() a new one is
  // started, which waits for mutex_ until this call returns.
  if (!painter_.joinable()) {
    stopping_ = false;
    painter_ = std::thread(&ProgressDisplay::run, this);
  }
}

void ProgressDisplay::hide() {
  if (!enabled_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined without holding mutex_, because the painter has to take it again to see stopping_ and
  // leave its loop.
  if (painter_.joinable()) painter_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  eraseLocked();
}

std::streambuf* ProgressDisplay::guard(std::streambuf* target) {
  if (!enabled_) return target;
  // A second call destroys the earlier buffer, so no stream may go on using that one.
  guard_ = std::make_unique<GuardBuffer>(*this, target);
  return guard_.get();
}

void ProgressDisplay::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The wait releases mutex_ and holds it again for painting; the predicate is tested before the
  // first wait, so an early hide() is not missed.
  while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) {
    if (!midMessage_) paintLocked();
  }
}

void ProgressDisplay::paintLocked() {
  ProgressSnapshot snapshot;
  snapshot.level = progress_.level.load(std::memory_order_relaxed);
  snapshot.levelSize = progress_.levelSize.load(std::memory_order_relaxed);
  snapshot.counted = progress_.counted.load(std::memory_order_relaxed);
  const double elapsed = std::chrono::duration<double>(Clock::now() - since_).count();
  std::string bytes = kLineStart;
  bytes += formatProgressLine(activity_, snapshot, elapsed, terminalWidth());
  // Clears what a longer previous line left behind.
  bytes += kEraseToEnd;
  writeAll(bytes);
  visible_ = true;
}

void ProgressDisplay::eraseLocked() {
  if (!visible_) return;
  writeAll(std::string(kLineStart) + kEraseToEnd);
  visible_ = false;
}

void ProgressDisplay::writeAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A terminal that has gone away must not stop the benchmark.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

int ProgressDisplay::terminalWidth() const {
  winsize size{};
  // Asked again for every paint, so a resized window is followed at the next one.
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}
