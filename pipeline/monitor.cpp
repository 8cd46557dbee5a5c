#include "pipeline/monitor.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

namespace {

constexpr int kStoppingSignals[] = {SIGINT, SIGTERM};
volatile std::sig_atomic_t signalled = 0;
struct sigaction previous[2];

void onSignal(int number) {
  if (signalled != 0) {
    // A second signal: hand it to what handled it before (the output
    // file's clean-up, or the default end) and raise it again.
    for (std::size_t i = 0; i < 2; ++i) {
      if (kStoppingSignals[i] == number) sigaction(number, &previous[i], nullptr);
    }
    raise(number);
    return;
  }
  signalled = 1;
}

}  // namespace

RunMonitor::RunMonitor(bool showProgress, std::function<std::string()> status)
    : showProgress_(showProgress), status_(std::move(status)) {
  signalled = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    struct sigaction handler {};
    handler.sa_handler = onSignal;
    sigemptyset(&handler.sa_mask);
    sigaction(kStoppingSignals[i], &handler, &previous[i]);
  }
  thread_ = std::thread([this] { loop(); });
}

RunMonitor::~RunMonitor() {
  {
    const std::lock_guard lock(mutex_);
    done_ = true;
  }
  wake_.notify_all();
  thread_.join();
  if (drawn_) draw(true);
  for (std::size_t i = 0; i < 2; ++i) sigaction(kStoppingSignals[i], &previous[i], nullptr);
}

void RunMonitor::watch(ItemsetReceiver* out) {
  out_.store(out);
  if (out != nullptr && interrupted()) out->requestStop();
}

bool RunMonitor::interrupted() { return signalled != 0; }

void RunMonitor::loop() {
  using namespace std::chrono_literals;
  const auto start = std::chrono::steady_clock::now();
  auto nextDraw = start + 1s;
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, 50ms, [this] { return done_; })) {
    if (interrupted()) {
      if (ItemsetReceiver* out = out_.load()) out->requestStop();
    }
    const auto now = std::chrono::steady_clock::now();
    if (showProgress_ && now >= nextDraw) {
      draw(false);
      nextDraw = now + 250ms;
    }
  }
}

void RunMonitor::draw(bool final) {
  // "\r" and the erase-line sequence keep the line in place; the final call clears it.
  const std::string text = final ? std::string("\r\033[K") : "\r\033[K" + status_();
  const ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
  (void)ignored;
  drawn_ = true;
}
