#include "console/signals.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>

namespace apriori::console {

namespace {

// Read by the signal handler, so only plain memory and a flag per slot: the
// path is complete before the flag is set, and the flag is cleared before
// the slot is reused.
struct RemovalSlot {
  char path[PATH_MAX + 1];
  volatile std::sig_atomic_t set;
};
RemovalSlot slots[kRemovalSlots];
std::mutex slotsMutex;  // between threads that take and give back slots
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the run has come to, for the handlers: open (0), stopped by the
// signal of that number (> 0), settled (kSettled: its result stands) or
// ending (kEnding: a handler is removing the files and ending the program).
// One atomic word, so that a signal and the settling cannot both win.
constexpr int kSettled = -1;
constexpr int kEnding = -2;
std::atomic<int> outcome{0};
static_assert(std::atomic<int>::is_always_lock_free, "used from signal handlers");

// Claims the end of the program for a handler; false once the run is settled.
bool claimEnding() {
  int seen = outcome.load();
  while (seen != kSettled) {
    if (outcome.compare_exchange_weak(seen, kEnding)) return true;
  }
  return false;
}

extern "C" void removeFilesAndEnd(int number) {
  // A result already in place is a success: the program goes on to say so.
  if (!claimEnding()) return;
  for (RemovalSlot& slot : slots) {
    if (slot.set != 0) ::unlink(slot.path);
  }
  // Then end as the signal would have, so that the caller sees the same
  // status. The signal is blocked inside its handler: raised here, it is
  // delivered with the default action when the handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(number, &fallback, nullptr);
  raise(number);
}

void installRemovalHandlers() {
  for (int number : kEndingSignals) {
    struct sigaction current {};
    sigaction(number, nullptr, &current);
    // Ignored (nohup) or handled by the program itself: leave it so. Our own
    // handler, installed before, is not SIG_DFL either.
    if (current.sa_handler != SIG_DFL) continue;
    struct sigaction handler {};
    handler.sa_handler = removeFilesAndEnd;
    sigemptyset(&handler.sa_mask);
    for (int other : kEndingSignals) sigaddset(&handler.sa_mask, other);
    sigaction(number, &handler, nullptr);
  }
}

}  // namespace

void reportBrokenPipes() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

BrokenPipesReported::BrokenPipesReported() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous_);
}

BrokenPipesReported::~BrokenPipesReported() { sigaction(SIGPIPE, &previous_, nullptr); }

int removeOnEndingSignal(const std::string& path) {
  if (path.size() > PATH_MAX) return -1;
  std::lock_guard<std::mutex> lock(slotsMutex);
  for (int i = 0; i < kRemovalSlots; ++i) {
    if (slots[i].set != 0) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    // The handler must never see the flag before the path.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slots[i].set = 1;
    installRemovalHandlers();
    return i;
  }
  return -1;
}

void keepOnEndingSignal(int slot) {
  if (slot < 0 || slot >= kRemovalSlots) return;
  std::lock_guard<std::mutex> lock(slotsMutex);
  slots[slot].set = 0;
}

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM};
// An atomic, not a volatile sig_atomic_t: the handler runs on any thread
// and the designs poll the flag from others. Lock-free, so the handler may
// store to it.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
struct sigaction beforeStop[2];

extern "C" void noteStop(int number) {
  int seen = 0;
  if (outcome.compare_exchange_strong(seen, number)) {
    stopSignal.store(number, std::memory_order_relaxed);
    return;
  }
  // Settled: the run's result stands. Ending: the program is on its way out.
  if (seen == kSettled || seen == kEnding) return;
  // A second signal: hand it on to what handled it before.
  for (int i = 0; i < 2; ++i) {
    if (kStopSignals[i] == number) sigaction(number, &beforeStop[i], nullptr);
  }
  raise(number);
}

}  // namespace

StopOnSignal::StopOnSignal() {
  stopSignal.store(0);
  outcome.store(0);
  for (int i = 0; i < 2; ++i) {
    struct sigaction handler {};
    handler.sa_handler = noteStop;
    sigemptyset(&handler.sa_mask);
    sigaction(kStopSignals[i], &handler, &beforeStop[i]);
  }
}

StopOnSignal::~StopOnSignal() {
  for (int i = 0; i < 2; ++i) sigaction(kStopSignals[i], &beforeStop[i], nullptr);
}

int StopOnSignal::received() { return stopSignal.load(std::memory_order_relaxed); }

const std::atomic<int>* StopOnSignal::flag() { return &stopSignal; }

int StopOnSignal::settle() {
  int seen = 0;
  if (outcome.compare_exchange_strong(seen, kSettled) || seen == kSettled) return 0;
  // Stopped by a signal, or a handler is ending the program now.
  return seen > 0 ? seen : SIGTERM;
}

void endAsSignal(int number) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(number, &fallback, nullptr);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, number);
  sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
  raise(number);
  _exit(128 + number);  // only if the signal could not end the program
}

}  // namespace apriori::console
