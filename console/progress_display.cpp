/*
 * Keeps one status line repainted on a terminal while other output passes through the same
 * display. Callers set the activity, a painter thread wakes once per period to redraw it, and a
 * guarded stream buffer erases the line before forwarding text. One mutex serialises all three,
 * and the methods ending in Locked expect it to be held already. Hiding joins the painter, and a
 * later show starts a new one.
 */
#include "console/progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <utility>

namespace apriori::console {

std::string formatElapsed(double seconds) {
  // Written as a negation so that NaN, like a negative time, becomes 0.
  if (!(seconds > 0)) seconds = 0;
  char text[48];
  if (seconds < 59.95) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else if (seconds < 3600) {
    // 59.95 s and up no longer fit "59.9 s"; they read as the whole minute.
    const long whole = std::max(60L, std::lround(std::floor(seconds)));
    std::snprintf(text, sizeof text, "%ld min %02ld s", whole / 60, whole % 60);
  } else {
    // Rounds down: 7385 s is 123 whole minutes, shown as "2 h 03 min".
    const long minutes = std::lround(std::floor(seconds / 60));
    std::snprintf(text, sizeof text, "%ld h %02ld min", minutes / 60, minutes % 60);
  }
  return text;
}

std::string formatProgressLine(const std::string& program, const std::string& activity,
                               const std::string& detail, double elapsedSeconds, int width) {
  std::string line = program + ": " + activity;
  if (!detail.empty()) line += " | " + detail;
  line += " | " + formatElapsed(elapsedSeconds);
  if (width > 1 && line.size() >= static_cast<std::size_t>(width)) {
    line.resize(static_cast<std::size_t>(width - 1));
  }
  return line;
}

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
    // Held until the text is flushed, so a repaint cannot land between the erase and the message.
    std::lock_guard<std::mutex> lock(display_.mutex_);
    display_.eraseLocked();
    const std::streamsize written = target_->sputn(s, n);
    target_->pubsync();
    display_.midMessage_ = s[n - 1] != '\n';
    return written;
  }

  int sync() override { return target_->pubsync(); }

 private:
  ProgressDisplay& display_;
  std::streambuf* target_;
};

ProgressDisplay::ProgressDisplay(std::string program, int fd, bool enabled,
                                 std::chrono::milliseconds period, std::chrono::milliseconds delay)
    : program_(std::move(program)), fd_(fd), enabled_(enabled), period_(period), delay_(delay) {}

// Joins the painter, since destroying a joinable std::thread would terminate the program.
ProgressDisplay::~ProgressDisplay() { hide(); }

bool ProgressDisplay::isTerminal(int fd) { return isatty(fd) != 0; }

void ProgressDisplay::show(const std::string& activity, Detail detail) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  activity_ = activity;
  detail_ = std::move(detail);
  since_ = Clock::now();
  if (delay_.count() <= 0 && !midMessage_) paintLocked();
  // An activity that is not shown yet must not leave the last one's line up.
  if (delay_.count() > 0) eraseLocked();
  if (!painter_.joinable()) {
    // Cleared before the thread starts, or a show after a hide would start a painter that quits at
    // once.
    stopping_ = false;
    painter_ = std::thread(&ProgressDisplay::run, this);
  }
}

void ProgressDisplay::hide() {
  if (!enabled_) return;
  {
    // Released again before the join: the painter needs this mutex to wake and return.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (painter_.joinable()) painter_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  eraseLocked();
  detail_ = nullptr;
}

std::streambuf* ProgressDisplay::guard(std::streambuf* target) {
  if (!enabled_) return target;
  // The display owns this buffer, and a second call destroys the first one, so no stream may still
  // be using it then.
  guard_ = std::make_unique<GuardBuffer>(*this, target);
  return guard_.get();
}

void ProgressDisplay::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The wait releases the mutex; a timeout returns false and enters the body with it held again.
  while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) {
    if (midMessage_ || Clock::now() - since_ < delay_) continue;
    paintLocked();
  }
}

void ProgressDisplay::paintLocked() {
  const double elapsed = std::chrono::duration<double>(Clock::now() - since_).count();
  // Runs with the mutex held, so a detail that calls show() or hide(), or writes to the guarded
  // stream, would deadlock.
  const std::string detail = detail_ ? detail_() : std::string();
  std::string bytes = kLineStart;
  bytes += formatProgressLine(program_, activity_, detail, elapsed, terminalWidth());
  bytes += kEraseToEnd;
  writeAll(bytes);
  visible_ = true;
}

void ProgressDisplay::eraseLocked() {
  // Also protects a message written in pieces: after "abc", a second erase before "def" would wipe
  // "abc".
  if (!visible_) return;
  writeAll(std::string(kLineStart) + kEraseToEnd);
  visible_ = false;
}

void ProgressDisplay::writeAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A terminal that has gone away must not stop the run.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

int ProgressDisplay::terminalWidth() const {
  // Asked at each repaint, so a resized window is followed.
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace apriori::console
